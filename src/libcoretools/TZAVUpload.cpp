/*
 * Hands uploads to a TZAVUploadImpl it owns, passing calls through TZAVGuard with a fallback where
 * a result is returned. CreateTask turns the untyped parameter into a concrete task, and the
 * implementation's signals are emitted again as this object's own. A caller connects to the
 * signals, creates a task and then starts it by the returned id.
 */
#include "libcoretools/TZAVUpload.h"

#include "libcoretools/TZAVCollectParam.h"
#include "libcoretools/TZAVFeedbackImpl.h"
#include "libcoretools/TZAVFeedbackParam.h"
#include "libcoretools/TZAVGuard.h"
#include "libcoretools/TZAVUploadImpl.h"
#include "libcoretools/TZAVUploadTaskCollect.h"
#include "libcoretools/TZAVUploadTaskFeedback.h"

TZAVUpload::TZAVUpload(QObject* parent) : QObject(parent), m_impl(new TZAVUploadImpl)
{
    connect(m_impl, &TZAVUploadImpl::SigStateChanged, this, &TZAVUpload::SigStateChanged);
    // The signal is overloaded; the string form picks the overall progress, the one with two
    // arguments.
    connect(m_impl, SIGNAL(SigProgressChanged(qint64, qint64)), this, SIGNAL(SigProgressChanged(qint64, qint64)));
    using TTaskProgress = void (TZAVUploadImpl::*)(int, qint64, qint64);
    // The cast picks the overload with the id. Its signed counts need the lambda to become the
    // unsigned ones of the public signal.
    connect(m_impl, static_cast<TTaskProgress>(&TZAVUploadImpl::SigProgressChanged), this,
            [this](int id, qint64 sent, qint64 total) {
                emit SigProgressChanged(id, static_cast<quint64>(sent), static_cast<quint64>(total));
            });
}

TZAVUpload::~TZAVUpload()
{
    // Cut the connections first, so that nothing emitted during the teardown reaches an object
    // already being destroyed.
    disconnect(m_impl, nullptr, this, nullptr);
    TZAVGuard::Do("TZAVUpload::~TZAVUpload", [this] { delete m_impl; });
}

int TZAVUpload::CreateTask(QString url, TaskType type, void* param, quint64)
{
    return TZAVGuard::Run("TZAVUpload::CreateTask", -3, [&] {
        if (!param)
            return -2;
        TZAVUploadTask* task = nullptr;
        // A void pointer carries no type to check, so type alone decides the cast. The task copies
        // the records, and the caller's object is not needed after the return.
        if (type == Collect)
            task = new TZAVUploadTaskCollect(url, *static_cast<const QList<TZAVCollectParam>*>(param));
        else if (type == Feedback)
            task = new TZAVUploadTaskFeedback(
                url, *static_cast<const TZAVFeedbackParam*>(param),
                TZAVFeedbackImpl::ReadFiles(static_cast<const TZAVFeedbackParam*>(param)->files));
        else
            return type == None ? -3 : 8392196;
        const int id = m_impl->AddTask(task);
        // A negative id means the task was not taken over, so it is still owned here and must be
        // deleted.
        if (id < 0) {
            delete task;
            return -3;
        }
        return id;
    });
}

bool TZAVUpload::StartTask(int nID)
{
    return TZAVGuard::Run("TZAVUpload::StartTask", false, [&] { return m_impl->StartTask(nID); });
}

bool TZAVUpload::StartTask()
{
    return TZAVGuard::Run("TZAVUpload::StartTask", false, [&] { return m_impl->StartTask(); });
}

bool TZAVUpload::PauseTask(int nID)
{
    return TZAVGuard::Run("TZAVUpload::PauseTask", false, [&] { return m_impl->PauseTask(nID); });
}

bool TZAVUpload::PauseTask()
{
    return true;
}

bool TZAVUpload::RemoveTask(int nID)
{
    return TZAVGuard::Run("TZAVUpload::RemoveTask", false, [&] { return m_impl->RemoveTask(nID); });
}

bool TZAVUpload::RemoveAllTask()
{
    return TZAVGuard::Run("TZAVUpload::RemoveAllTask", false, [&] { return m_impl->RemoveAllTask(); });
}

void TZAVUpload::SetCookieJar(QNetworkCookieJar* jar)
{
    TZAVGuard::Do("TZAVUpload::SetCookieJar", [&] { m_impl->SetCookieJar(jar); });
}

QNetworkCookieJar* TZAVUpload::GetCookiesJar()
{
    return TZAVGuard::Run("TZAVUpload::GetCookiesJar", static_cast<QNetworkCookieJar*>(nullptr),
                          [&] { return m_impl->GetCookiesJar(); });
}
