/*
 * Posts a JSON report to the monitor server when the program starts and when it shuts down. Each
 * report goes through Report, which normally holds the caller in a local event loop until the
 * reply finishes, fails or the timer fires; all three paths meet in EndWait. The reply being
 * waited for, the time-out mark and the end-of-wait mark are shared by the slots, so only one
 * report at a time can own them. The start time kept by the first report gives the second its run
 * time.
 */
#include "app/TAppMonitor.h"

#include "platform/qt/TReplyLimit.h"

#include "app/TCommonApp.h"
#include "app/TInstanceHolder.h"
#include "app/TSslSettings.h"
#include "platform/SystemInfo.h"
#include "platform/qt/Screen.h"
#include "platform/qt/SmallIni.h"
#include "platform/qt/UserSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QUuid>

namespace {

TInstanceHolder<TAppMonitor> g_instance;

// Limits how long a report holds up start or shut-down. The request itself is not aborted when the
// time is over.
constexpr int kWaitMs = 500;
const char kClientVersion[] = "3.1.0.1941";
const QString kClientIdKey = QStringLiteral("ClientUUID");

// Taken when the program is loaded: the run time of a shut-down report without a start-up report.
const qint64 g_processStart = QDateTime::currentSecsSinceEpoch();

} // namespace

TAppMonitor* TAppMonitor::Instance()
{
    return g_instance.Get([] { return new TAppMonitor(); });
}

void TAppMonitor::Shutdown()
{
    g_instance.Reset();
}

TAppMonitor::TAppMonitor() : m_manager(new QNetworkAccessManager(this)), m_clientVersion(QLatin1String(kClientVersion))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TAppMonitor::OnTimeout);
}

// The start time is stored before anything is sent, so the later run time does not depend on
// whether this report arrives. The result is true in either case; failures only go to the log.
bool TAppMonitor::UpLoadStartupTime()
{
    m_startTime = static_cast<quint64>(QDateTime::currentSecsSinceEpoch());
    QJsonObject body;
    body.insert(QStringLiteral("publisherId"), QString());
    body.insert(QStringLiteral("clientFlag"), QCoreApplication::applicationName());
    body.insert(QStringLiteral("clientVersion"), m_clientVersion);
    body.insert(QStringLiteral("clientId"), GetClientUUID());
    body.insert(QStringLiteral("systemInfo"), GetSystemInfo());
    Report("TAppMonitor::UpLoadStartupTime",
           TCommonApp::Instance()->GetMonServer() + QStringLiteral("/openapi/v1/client/startTime"), body,
           &TAppMonitor::OnUpLoadStartupTimeFinished, &TAppMonitor::OnUpLoadStartupTimeError);
    return true;
}

bool TAppMonitor::UpLoadShutdownTime(int shutdownCode)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Zero means no start-up report was made. Started at second 1000 and shut down at 1090, the
    // runtime is 90.
    const qint64 start = m_startTime ? static_cast<qint64>(m_startTime) : g_processStart;
    QJsonObject body;
    body.insert(QStringLiteral("clientFlag"), QCoreApplication::applicationName());
    body.insert(QStringLiteral("clientVersion"), m_clientVersion);
    body.insert(QStringLiteral("clientId"), GetClientUUID());
    body.insert(QStringLiteral("runtime"), now - start);
    body.insert(QStringLiteral("shutdownCode"), QString::number(shutdownCode));
    // Only code 1 is named as a crash; other codes send an empty reason beside their number.
    body.insert(QStringLiteral("shutdownReason"), shutdownCode == 1 ? QStringLiteral("crash") : QString());
    Report("TAppMonitor::UpLoadShutdownTime",
           TCommonApp::Instance()->GetMonServer() + QStringLiteral("/openapi/v1/client/shutdownTime"), body,
           &TAppMonitor::OnUpLoadShutdownTimeFinished, &TAppMonitor::OnUpLoadShutdownTimeError);
    return true;
}

// A report started while another waits (from inside that wait) is sent without waiting.
void TAppMonitor::Report(const char* name, const QString& url, const QJsonObject& body, TFinishedSlot finished,
                         TErrorSlot error)
{
    // The loop runs only while a report waits, so a running loop means this call was made from one
    // of the events handled during that wait.
    const bool nested = m_loop && m_loop->isRunning();
    qDebug() << name << url;
    // An unusable address ends here, before any wait, so the caller is not delayed.
    if (!TCommonApp::IsAbsoluteWebAddress(QUrl(url))) {
        qWarning() << name << "not sent: no absolute http(s) address (see server.ini [url] monserver)" << url;
        return;
    }
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    TSslSettings::Apply(request);
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Indented);
    qDebug() << name << url << text;
    QNetworkReply* reply = m_manager->post(request, text);
    TReplyLimit::Watch(reply);
    // Connected ahead of the nested return, so replies nobody waits for are freed as well.
    // Deletion is deferred, so the slot connected later to the same signal can still read the
    // reply.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Leaves the timer, the marks and the current reply untouched; they belong to the outer
    // report, whose wait would otherwise be disturbed.
    if (nested)
        return;
    // The marks still hold the outcome of the previous report. They are cleared, and the reply is
    // made current, before its signals are connected, because the slots check both.
    m_timedOut = 0;
    m_waitEnded = false;
    m_current = reply;
    connect(reply, &QNetworkReply::errorOccurred, this, error);
    connect(reply, &QNetworkReply::finished, this, finished);
    m_timer.start(kWaitMs);
    if (!m_loop)
        m_loop = new QEventLoop(this);
    // Quitting a loop that is not yet running has no effect. If the wait has already ended,
    // entering the loop would hold the caller until the timer fires.
    if (!m_waitEnded)
        m_loop->exec();
    m_timer.stop();
    // From here on, signals of a reply that timed out no longer match in CurrentReply and are
    // ignored.
    m_current = nullptr;
}

// Returns the stored id, or makes one on first use and stores it, so later reports carry the same
// id. The Id128 form is 32 hex digits without braces or dashes.
QString TAppMonitor::GetClientUUID() const
{
    const auto settings = platform::OpenUserSettings(QStringLiteral("Korvane"), QCoreApplication::applicationName());
    QString id = settings->value(kClientIdKey).toString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::Id128);
        // A first run's store holds nothing else yet: it is written without the disk waits on
        // the way to the window, and flushed beside it.
        if (!platform::WriteSmallIni(settings->fileName(), kClientIdKey, id)) {
            // Taken only when the quick write reports failure; sync then writes the id out at
            // once.
            settings->setValue(kClientIdKey, id);
            settings->sync();
        }
    }
    return id;
}

// The parts are joined without separators: the space before the width comes from GetOSBits, and a
// 1920 x 1080 screen gives an ending of " 64 bit1920*1080".
QString TAppMonitor::GetSystemInfo() const
{
    return GetOSName() + GetOSBits() + GetScreenSize();
}

QString TAppMonitor::GetOSName()
{
    return QString::fromStdString(platform::OsName());
}

// The machine's width, not the program's.
QString TAppMonitor::GetOSBits()
{
    // Matches names such as x86_64 and arm64; i386 counts as 32 bit.
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? QStringLiteral(" 64 bit")
                                                                            : QStringLiteral(" 32 bit");
}

QString TAppMonitor::GetScreenSize()
{
    const QSize size = platform::PrimaryScreenSize();
    return QString::number(size.width()) + QLatin1Char('*') + QString::number(size.height());
}

void TAppMonitor::OnUpLoadStartupTimeFinished()
{
    ReplyFinished("TAppMonitor::OnUpLoadStartupTimeFinished");
}

void TAppMonitor::OnUpLoadStartupTimeError(QNetworkReply::NetworkError err)
{
    ReplyFailed("TAppMonitor::OnUpLoadStartupTimeError", err);
}

void TAppMonitor::OnUpLoadShutdownTimeFinished()
{
    ReplyFinished("TAppMonitor::OnUpLoadShutdownTimeFinished");
}

void TAppMonitor::OnUpLoadShutdownTimeError(QNetworkReply::NetworkError err)
{
    ReplyFailed("TAppMonitor::OnUpLoadShutdownTimeError", err);
}

void TAppMonitor::OnTimeout()
{
    // Makes ReplyFinished ignore a finished signal that comes in before Report has cleared the
    // current reply.
    m_timedOut = 1;
    m_timer.stop();
    EndWait();
}

// The sender when it is the reply of the report now waiting, else null.
QNetworkReply* TAppMonitor::CurrentReply() const
{
    // sender() is valid here because the helpers are called directly from the slot that the
    // reply's signal invoked.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    return reply && reply == m_current ? reply : nullptr;
}

void TAppMonitor::ReplyFinished(const char* slotName)
{
    // No sender means the slot was called as a plain function; there is no reply to read, so it
    // only ends the wait.
    if (!sender()) {
        EndWait();
        return;
    }
    QNetworkReply* reply = CurrentReply();
    // After an error, finished follows as well; ReplyFailed has by then set the mark and ended the
    // wait, so nothing is left to do.
    if (!reply || m_timedOut == 1)
        return;
    QJsonParseError error;
    // A reply over the size limit is treated as empty. Empty text does not parse, so nothing is
    // logged, but the wait still ends below.
    const QByteArray body = TReplyLimit::Exceeded(reply) ? QByteArray() : reply->readAll();
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError)
        qDebug() << slotName << document;
    EndWait();
}

void TAppMonitor::ReplyFailed(const char* slotName, QNetworkReply::NetworkError err)
{
    QNetworkReply* reply = CurrentReply();
    // Errors of a report that is no longer waited for are dropped without a log entry.
    if (!reply)
        return;
    qWarning() << "url" << reply->request().url().toString()
               << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() << "   "
               << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    qWarning() << slotName << err;
    // Also used for errors, so that the finished signal that follows is skipped.
    m_timedOut = 1;
    EndWait();
}

void TAppMonitor::EndWait()
{
    // The mark covers an end that comes before the loop is entered, quit() one that comes while it
    // runs; Report relies on both.
    m_waitEnded = true;
    if (m_loop)
        m_loop->quit();
}
