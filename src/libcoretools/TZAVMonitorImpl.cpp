/*
 * Posts a JSON report when the application starts and another when it ends. Each report notes the
 * time, builds its body and calls Post, which creates the network manager on first use and returns
 * the reply, or null when nothing is sent. The reply's signals then lead to LogError and
 * LogFinished, which write the outcome to the log. The start time is kept between the two reports
 * to work out the run time.
 */
#include "libcoretools/TZAVMonitorImpl.h"

#include "libcoretools/TZAVCommonSettings.h"
#include "libcoretools/TZAVSupportImpl.h"
#include "libcoretools/TZAVTools.h"
#include "platform/qt/TReplyLimit.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace {
// Taken when the library is loaded: the start of a run without a start-up report.
const quint32 g_loadTime = static_cast<quint32>(QDateTime::currentSecsSinceEpoch());

// Seconds since the epoch in 32 unsigned bits, the same form as g_loadTime, so the two can be
// subtracted.
quint32 Now()
{
    return static_cast<quint32>(QDateTime::currentSecsSinceEpoch());
}
} // namespace

TZAVMonitorImpl& TZAVMonitorImpl::Instance()
{
    static TZAVMonitorImpl instance;
    return instance;
}

TZAVMonitorImpl::TZAVMonitorImpl() : m_manager(nullptr) {}

TZAVMonitorImpl::~TZAVMonitorImpl()
{
    Release();
}

void TZAVMonitorImpl::Release()
{
    m_debugAddress.clear();
    // Set for good: Post checks it, so a later report cannot create a new manager.
    m_released = true;
    delete m_manager;
    m_manager = nullptr;
}

QJsonObject TZAVMonitorImpl::StartupBody() const
{
    QJsonObject body;
    body.insert(QStringLiteral("publisherId"), QString());
    body.insert(QStringLiteral("clientFlag"), TZAVSupportImpl::ClientFlag());
    body.insert(QStringLiteral("clientVersion"), TZAVSupportImpl::Param().version);
    body.insert(QStringLiteral("clientId"), TZAVCommonSettings::ClientUUID());
    body.insert(QStringLiteral("systemInfo"),
                QString(TZAVTools::GetOSName() + TZAVTools::GetSysBits() + TZAVTools::GetResolution()));
    return body;
}

// Reads m_shutdownTime, so ReportAppShutdownTime must set that first.
QJsonObject TZAVMonitorImpl::ShutdownBody() const
{
    // Zero means that no start-up report was made in this run.
    const quint32 start = m_startTime ? m_startTime : g_loadTime;
    QJsonObject body;
    body.insert(QStringLiteral("clientFlag"), TZAVSupportImpl::ClientFlag());
    body.insert(QStringLiteral("clientVersion"), TZAVSupportImpl::Param().version);
    body.insert(QStringLiteral("clientId"), TZAVCommonSettings::ClientUUID());
    // A start at 1000 and an end at 1090 give 90. If the clock was set back to 990, the unsigned
    // difference wraps and the cast turns it into -10.
    body.insert(QStringLiteral("runtime"), static_cast<qint32>(m_shutdownTime - start));
    body.insert(QStringLiteral("shutdownCode"), 0);
    body.insert(QStringLiteral("shutdownReason"), QString());
    return body;
}

// The request, or null when nothing may be sent (logged).
QNetworkReply* TZAVMonitorImpl::Post(const char* path, const QJsonObject& body, const char* what)
{
    // Read anew for each report, so a changed address takes effect with the next one.
    const QString base = TZAVCommonSettings::MonitorServerUrl();
    if (m_released || base.isEmpty()) {
        qWarning().noquote() << QStringLiteral("TZAVMonitorImpl report app %1 time not sent: %2")
                                    .arg(QLatin1String(what),
                                         m_released ? QStringLiteral("released") : QStringLiteral("no address"));
        return nullptr;
    }
    // Created late, so the manager belongs to the thread of the first report, and replies are
    // delivered through that thread's event loop.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    // The two parts are joined as they are; the path brings the slash between them.
    QNetworkRequest request{QUrl(base + QLatin1String(path))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = m_manager->post(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    // Watched from the start, before any of the body can arrive; LogFinished later asks whether
    // the limit was passed.
    TReplyLimit::Watch(reply);
    return reply;
}

void TZAVMonitorImpl::ReportAppStartupTime()
{
    // Noted even if Post then sends nothing, so the run time still counts from this call.
    m_startTime = Now();
    QNetworkReply* reply = Post("/openapi/v1/client/startTime", StartupBody(), "startup");
    if (!reply)
        return;
    // Qt emits finished after an error too, so a failed request runs both slots. Only the finished
    // one may delete the reply.
    connect(reply, &QNetworkReply::finished, this, &TZAVMonitorImpl::OnReportAppStartupTimeFinished);
    // In QNetworkReply, error names both a signal and a getter; the string form picks the signal
    // without a cast.
    connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(OnReportAppStartupTimeError(QNetworkReply::NetworkError)));
}

void TZAVMonitorImpl::ReportAppShutdownTime()
{
    // Must precede ShutdownBody, which subtracts the start time from it.
    m_shutdownTime = Now();
    QNetworkReply* reply = Post("/openapi/v1/client/shutdownTime", ShutdownBody(), "shutdown");
    if (!reply)
        return;
    connect(reply, &QNetworkReply::finished, this, &TZAVMonitorImpl::OnReportAppShutdownTimeFinished);
    connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), this,
            SLOT(OnReportAppShutdownTimeError(QNetworkReply::NetworkError)));
}

// A body that parses as JSON counts as success and its content is not used. An empty body is a
// parse error and so a failure, and one over the limit is not read at all.
void TZAVMonitorImpl::LogFinished(QNetworkReply* reply, const char* what)
{
    QJsonParseError error{};
    const bool tooLarge = TReplyLimit::Exceeded(reply);
    if (!tooLarge)
        QJsonDocument::fromJson(reply->readAll(), &error);
    if (tooLarge || error.error != QJsonParseError::NoError)
        qCritical().noquote() << QStringLiteral("TZAVMonitorImpl report app %1 time failed, error:[%2]")
                                     .arg(QLatin1String(what),
                                          tooLarge ? TReplyLimit::ErrorText() : reply->errorString());
    else
        qInfo().noquote() << QStringLiteral("TZAVMonitorImpl report app %1 time successed.").arg(QLatin1String(what));
    // Deferred because the reply is still emitting the signal that led here.
    reply->deleteLater();
}

// Leaves the reply alive for the finished slot that follows. The query is cut from the logged
// address, and the status reads 0 when no HTTP answer came.
void TZAVMonitorImpl::LogError(QNetworkReply* reply, const char* what)
{
    qCritical().noquote() << QStringLiteral("TZAVMonitorImpl report app %1 time failed: url[%2] status[%3] reason[%4]")
                                 .arg(QLatin1String(what), reply->url().toString(QUrl::RemoveQuery))
                                 .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                                 .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
}

void TZAVMonitorImpl::OnReportAppStartupTimeFinished()
{
    // sender() is valid only inside the slot, so the reply is fetched here and handed to the
    // shared helper.
    LogFinished(qobject_cast<QNetworkReply*>(sender()), "startup");
}

void TZAVMonitorImpl::OnReportAppStartupTimeError(QNetworkReply::NetworkError)
{
    LogError(qobject_cast<QNetworkReply*>(sender()), "startup");
}

void TZAVMonitorImpl::OnReportAppShutdownTimeFinished()
{
    LogFinished(qobject_cast<QNetworkReply*>(sender()), "shutdown");
}

void TZAVMonitorImpl::OnReportAppShutdownTimeError(QNetworkReply::NetworkError)
{
    LogError(qobject_cast<QNetworkReply*>(sender()), "shutdown");
}
