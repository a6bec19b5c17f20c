/*
 * Turns usage records into upload tasks for a private TZAVUploadImpl. The singleton and its upload
 * manager are created at the first Instance() call, in that caller's thread. A report becomes one
 * task, which is added and then started; the signals coming back end in empty slots.
 */
#include "libcoretools/TZAVCollectImpl.h"

#include "libcoretools/TZAVCommonSettings.h"
#include "libcoretools/TZAVUploadImpl.h"
#include "libcoretools/TZAVUploadTaskCollect.h"

#include <QDebug>

TZAVCollectImpl& TZAVCollectImpl::Instance()
{
    static TZAVCollectImpl instance;
    return instance;
}

TZAVCollectImpl::TZAVCollectImpl() : m_upload(new TZAVUploadImpl)
{
    connect(m_upload, &TZAVUploadImpl::SigStateChanged, this, &TZAVCollectImpl::OnStateChanged);
    using TTaskProgress = void (TZAVUploadImpl::*)(int, qint64, qint64);
    // The signal is overloaded; the cast selects the form that carries the task id.
    connect(m_upload, static_cast<TTaskProgress>(&TZAVUploadImpl::SigProgressChanged), this,
            &TZAVCollectImpl::OnProgressChanged);
}

TZAVCollectImpl::~TZAVCollectImpl()
{
    Release();
}

void TZAVCollectImpl::Release()
{
    if (!m_upload)
        return;
    // Disconnected first, so nothing emitted while the manager is being destroyed reaches this
    // object.
    disconnect(m_upload, nullptr, this, nullptr);
    delete m_upload;
    // The null pointer marks the released state: later reports are refused, and the destructor's
    // own Release() does nothing.
    m_upload = nullptr;
}

EZAVCollectStatus TZAVCollectImpl::ReportCollect(const QList<TZAVCollectParam>& records)
{
    if (!m_upload) {
        qWarning() << "TZAVCollectImpl::ReportCollect not sent: released";
        return EZAVCollectStatus::Unavailable;
    }
    m_url = TZAVCommonSettings::CollectServerUrl() + QStringLiteral("/isli_fullflow");
    auto* task = new TZAVUploadTaskCollect(m_url, records);
    m_taskId = m_upload->AddTask(task);
    // A negative id means the task was not taken over, so it is still owned here and must be
    // deleted.
    if (m_taskId < 0) {
        delete task;
        return EZAVCollectStatus::Unavailable;
    }
    m_upload->StartTask(m_taskId);
    return EZAVCollectStatus::Started;
}

void TZAVCollectImpl::OnStateChanged(int, EZAVUploadStatus) {}

void TZAVCollectImpl::OnProgressChanged(int, qint64, qint64) {}
