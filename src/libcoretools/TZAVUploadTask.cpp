/*
 * Carries one request from start to verdict: StartTask lets the subclass send it and connects the
 * reply, and OnFinished turns the outcome into a state, asking Judge only when there was no error.
 * m_reply is the request under way and is cleared before the reply is released. The two flags are
 * atomic because the manager's thread reads or sets them while the task works on the worker.
 */
#include "libcoretools/TZAVUploadTask.h"

#include "platform/qt/TReplyLimit.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

TZAVUploadTask::TZAVUploadTask(const QString& url, QObject* parent) : QObject(parent), m_url(url)
{
    qRegisterMetaType<EZAVUploadStatus>("EZAVUploadStatus");
}

TZAVUploadTask::~TZAVUploadTask()
{
    ReleaseReply();
}

void TZAVUploadTask::Report(EZAVUploadStatus state)
{
    if (!m_ended.load())
        emit SigStateChanged(state);
}

void TZAVUploadTask::ReleaseReply()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // Disconnect before the abort: abort() emits finished() and would otherwise run OnFinished for
    // a reply being discarded.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void TZAVUploadTask::StartTask()
{
    if (m_ended.load())
        return;
    // Sets the flag and learns its old value in one step.
    if (m_started.exchange(true))
        return Report(EZAVUploadStatus::Started);
    ReleaseReply();
    // Certificates are verified for https by the access manager's defaults.
    QNetworkRequest request{QUrl(m_url, QUrl::TolerantMode)};
    m_reply = m_manager ? Send(*m_manager, request) : nullptr;
    if (!m_reply) {
        // Cleared so that a later StartTask can try again after nothing was sent.
        m_started.store(false);
        return Report(EZAVUploadStatus::SendFailed);
    }
    TReplyLimit::Watch(m_reply);
    connect(m_reply, &QNetworkReply::finished, this, &TZAVUploadTask::OnFinished);
    // In Qt 5 error names both a getter and a signal; the string form selects the signal.
    connect(m_reply, SIGNAL(error(QNetworkReply::NetworkError)), this, SLOT(OnError(QNetworkReply::NetworkError)));
    connect(m_reply, &QNetworkReply::uploadProgress, this, &TZAVUploadTask::OnUploadProgress);
    Report(EZAVUploadStatus::Started);
}

void TZAVUploadTask::PauseTask()
{
    StopTask();
}

void TZAVUploadTask::StopTask()
{
    // An aborted reply finishes with an error, so OnFinished reports NetworkError.
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void TZAVUploadTask::OnUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    // Qt passes -1 for an unknown total; without the clamp it would become a huge unsigned number.
    if (!m_ended.load())
        emit SigProgressChanged(static_cast<quint64>(qMax<qint64>(bytesSent, 0)),
                                static_cast<quint64>(qMax<qint64>(bytesTotal, 0)));
}

void TZAVUploadTask::OnFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // A reply past the cap may have arrived whole before its abort: it is not read either way.
    const bool failed = reply->error() != QNetworkReply::NoError || TReplyLimit::Exceeded(reply);
    const EZAVUploadStatus state = failed ? EZAVUploadStatus::NetworkError : Judge(*reply);
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    Report(state);
}

void TZAVUploadTask::OnError(QNetworkReply::NetworkError)
{
    if (m_reply)
        qCritical().noquote() << ErrorLine() << m_reply->errorString();
}
