/*
 * Public face of the download manager. Task calls run on a TZAVDownloadImpl through TZAVGuard,
 * which gets the call's name and, where an answer is due, a substitute for it: -1 for a new task's
 * id, false otherwise. In the other direction the manager's state and progress signals are
 * connected to this object's signals of the same shape, so clients connect here only.
 */
#include "libcoretools/TZAVDownload.h"

#include "libcoretools/TZAVDownloadImpl.h"
#include "libcoretools/TZAVGuard.h"

// The manager gets no Qt parent, so the destructor alone deletes it.
TZAVDownload::TZAVDownload(QObject* parent) : QObject(parent), m_impl(new TZAVDownloadImpl)
{
    connect(m_impl, &TZAVDownloadImpl::SigStateChanged, this, &TZAVDownload::SigStateChanged);
    // SigProgressChanged is overloaded; the written signatures pair each form with its
    // counterpart, one without and one with the task id.
    connect(m_impl, SIGNAL(SigProgressChanged(qint64, qint64)), this, SIGNAL(SigProgressChanged(qint64, qint64)));
    connect(m_impl, SIGNAL(SigProgressChanged(int, qint64, qint64)), this,
            SIGNAL(SigProgressChanged(int, qint64, qint64)));
}

TZAVDownload::~TZAVDownload()
{
    // Cut off first, so states sent while the manager shuts down no longer reach clients of a
    // half-destroyed object.
    disconnect(m_impl, nullptr, this, nullptr);
    TZAVGuard::Do("TZAVDownload::~TZAVDownload", [this] { delete m_impl; });
}

int TZAVDownload::CreateTask(QString url, QString savePath, QString md5, quint64 offset)
{
    // -1 is also the value an unset nID has in TDownloadTaskInfo, so callers can test for it
    // before starting the task.
    return TZAVGuard::Run("TZAVDownload::CreateTask", -1,
                          [&] { return m_impl->CreateTask(url, savePath, md5, offset); });
}

bool TZAVDownload::StartTask(int nID)
{
    return TZAVGuard::Run("TZAVDownload::StartTask", false, [&] { return m_impl->StartTask(nID); });
}

bool TZAVDownload::StartTask(QString url)
{
    return TZAVGuard::Run("TZAVDownload::StartTask", false, [&] { return m_impl->StartTask(url); });
}

bool TZAVDownload::StartTask()
{
    return TZAVGuard::Run("TZAVDownload::StartTask", false, [&] { return m_impl->StartTask(); });
}

bool TZAVDownload::PauseTask(int nID)
{
    return TZAVGuard::Run("TZAVDownload::PauseTask", false, [&] { return m_impl->PauseTask(nID); });
}

bool TZAVDownload::PauseTask(QString)
{
    return true;
}

bool TZAVDownload::PauseTask()
{
    return true;
}

bool TZAVDownload::RemoveTask(int nID)
{
    return TZAVGuard::Run("TZAVDownload::RemoveTask", false, [&] { return m_impl->RemoveTask(nID); });
}

bool TZAVDownload::RemoveTask(QString url)
{
    return TZAVGuard::Run("TZAVDownload::RemoveTask", false, [&] { return m_impl->RemoveTask(url); });
}

bool TZAVDownload::RemoveTask()
{
    return TZAVGuard::Run("TZAVDownload::RemoveTask", false, [&] { return m_impl->RemoveTask(); });
}

void TZAVDownload::SetCookieJar(QNetworkCookieJar* jar)
{
    TZAVGuard::Do("TZAVDownload::SetCookieJar", [&] { m_impl->SetCookieJar(jar); });
}
