/*
 * Asks the version service over HTTP and turns its JSON answer into a record, which the later
 * steps work from. Check and Query go through Fetch, which blocks in a nested event loop until the
 * reply ends or times out. IsHasNewVersion compares the record with the local version given to
 * Check; Download repeats that comparison, tests the record's fields and hands a task to
 * TZAVDownloadImpl, whose states come back through OnStateChanged. Install relies on the path and
 * MD5 that Download stored, so it needs a Download by the same object first.
 */
#include "libcoretools/TZAVVersionImpl.h"

#include "libcoretools/TZAVCommonSettings.h"
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVDownloadImpl.h"
#include "libcoretools/TZAVMD5Impl.h"
#include "libcoretools/TZAVResumeRecord.h"
#include "platform/qt/LaunchCommand.h"
#include "platform/qt/TReplyLimit.h"

#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <cmath>

namespace {
// Compared as text: a reply whose returnCode is missing or is a JSON number ends as
// ReturnCodeError.
const char kSuccessCode[] = "00000000";

// The environment variable counts only as a whole number above zero; unset, "0", "-5" or "abc" all
// give 30000 ms.
int TimeoutMs()
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue("TAVELO_TEST_VERSION_TIMEOUT_MS", &ok);
    return ok && value > 0 ? value : 30000;
}

// The loop of each request kind while it waits; one per process.
QEventLoop*& WaitingLoop(TZAVVersionImpl::ERequest kind)
{
    // A non-null entry is what marks a kind as busy. The array needs one slot per ERequest value,
    // as the enum value is the index.
    static QEventLoop* loops[3] = {nullptr, nullptr, nullptr};
    return loops[static_cast<int>(kind)];
}

QString ErrorName(QNetworkReply::NetworkError error)
{
    return QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}

// The MD5 travels with the address, so over plain http it guards against damage, not tampering.
void WarnPlainHttpOnce(const QUrl& url)
{
    // The exchange stands last in the condition, so only an address that deserves the warning uses
    // up the single chance to log it.
    static std::atomic<bool> warned{false};
    const QHostAddress host(url.host());
    const bool loopback = url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback());
    if (url.scheme() == QLatin1String("http") && !loopback && !warned.exchange(true))
        qWarning().noquote() << "TZAVVersionImpl version service over plain http:" << url.host();
}

// Gives "0" for anything but a JSON number, so the string "12" becomes "0" while 12.7 becomes
// "12". The bound is 2^53, past which a double no longer holds every whole number.
QString IntegerText(const QJsonValue& value)
{
    const double number = value.toDouble(0);
    if (!value.isDouble() || !std::isfinite(number) || std::fabs(number) > 9007199254740992.0)
        return QStringLiteral("0");
    return QString::number(static_cast<qint64>(number));
}

// Empty parts are dropped and a part too large for int counts as 0: "1..2" gives {1, 2} and
// "1.99999999999" gives {1, 0}.
QList<int> VersionParts(const QString& text)
{
    QList<int> parts;
    for (const QString& part : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = part.toInt(&ok);
        parts.append(ok ? value : 0);
    }
    return parts;
}

// The name is appended to the version folder, so it must be a single path component: "pen.bin"
// passes, while "a/b", "..", or a name with a backslash or control character does not.
bool IsPlainName(const QString& name)
{
    static const QRegularExpression bad(QStringLiteral("[/\\\\\\x00-\\x1f\\x7f]"));
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(bad);
}
} // namespace

TZAVVersionImpl::TZAVVersionImpl(QObject* parent)
    : QObject(parent), m_manager(nullptr), m_download(new TZAVDownloadImpl)
{
    qRegisterMetaType<EZAVDownloadStatus>("EZAVDownloadStatus");
    connect(m_download, &TZAVDownloadImpl::SigStateChanged, this, &TZAVVersionImpl::OnStateChanged);
    // A refused start ends in the same slot as a state change, so clients hear of both through
    // SigStateChanged.
    connect(m_download, &TZAVDownloadImpl::SigStartRefused, this, &TZAVVersionImpl::OnStateChanged);
    connect(m_download, SIGNAL(SigProgressChanged(qint64, qint64)), this, SIGNAL(SigProgressChanged(qint64, qint64)));
}

TZAVVersionImpl::~TZAVVersionImpl()
{
    // Deleted at once: after the event loop has ended a deferred deletion would never run.
    disconnect(m_download, nullptr, this, nullptr);
    delete m_download;
}

QString TZAVVersionImpl::GetServerAddress() const
{
    return TZAVCommonSettings::UpgradeServerUrl();
}

// Sets the waiting slot without looking at it: Check and Query test it beforehand, and a new
// caller must do the same. Success needs both a JSON object and the success code; reply is also
// filled when the code is another one.
EZAVVersionStatus TZAVVersionImpl::Fetch(ERequest kind, const QString& path, const char* what, QJsonObject& reply)
{
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    QEventLoop loop;
    WaitingLoop(kind) = &loop;
    const QUrl url(GetServerAddress() + path);
    WarnPlainHttpOnce(url);
    QNetworkReply* answer = m_manager->get(QNetworkRequest(url));
    TReplyLimit::Watch(answer);
    // Limits the whole request, not the pause between two pieces of data. The abort makes the
    // reply emit finished, which ends the loop, and its error then yields NetworkError.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, answer, &QNetworkReply::abort);
    connect(answer, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    limit.start(TimeoutMs());
    // A reply that has already finished emits no further signal, so entering the loop then would
    // wait with nothing left to end it.
    if (!answer->isFinished())
        loop.exec();
    WaitingLoop(kind) = nullptr;
    // Error, size flag and body are all taken before the reply is deleted. An oversized body is
    // not read and counts as a network error, whatever the reply itself reports.
    const QNetworkReply::NetworkError error = answer->error();
    const bool tooLarge = TReplyLimit::Exceeded(answer);
    const QByteArray body = tooLarge ? QByteArray() : answer->readAll();
    delete answer;
    if (tooLarge || error != QNetworkReply::NoError) {
        qCritical().noquote() << QStringLiteral("TZAVVersionImpl %1 error, error code: ").arg(QLatin1String(what))
                              << (tooLarge ? TReplyLimit::ErrorText() : ErrorName(error));
        return EZAVVersionStatus::NetworkError;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        qCritical().noquote() << QStringLiteral("TZAVVersionImpl %1 error, data error: ").arg(QLatin1String(what))
                              << QString::fromUtf8(document.toJson(QJsonDocument::Compact));
        return EZAVVersionStatus::DataError;
    }
    reply = document.object();
    return reply.value(QStringLiteral("returnCode")).toString() == QLatin1String(kSuccessCode)
               ? EZAVVersionStatus::Success
               : EZAVVersionStatus::ReturnCodeError;
}

EZAVVersionStatus TZAVVersionImpl::Check(ERequest kind, const QString& systemName, const QString& localVersion)
{
    // Tested before the record is cleared, so a Busy answer leaves the result of the earlier check
    // usable.
    if (WaitingLoop(kind)) {
        qInfo() << "TZAVVersionImpl::Check version is checking ...";
        return EZAVVersionStatus::Busy;
    }
    // Cleared before the request: after a failed check the version number is empty,
    // IsHasNewVersion gives false and Download cannot act on an old record.
    m_record = TVersionInfo();
    QUrlQuery query;
    // Encoded by hand because QUrlQuery leaves "+" as it is and takes "%" as the start of an
    // escape; "A&B+C" goes out as "A%26B%2BC".
    query.addQueryItem(QStringLiteral("systemName"), QString::fromLatin1(QUrl::toPercentEncoding(systemName)));
    QJsonObject reply;
    const EZAVVersionStatus status = Fetch(kind,
                                           QStringLiteral("/versionserver/openapi/v1/version/checkLatestVersion?")
                                               + query.toString(QUrl::FullyEncoded),
                                           "check version", reply);
    if (status != EZAVVersionStatus::Success)
        return status;
    FillRecord(reply.value(QStringLiteral("data")).toObject());
    m_localVersion = localVersion;
    return EZAVVersionStatus::Success;
}

// A field that is missing or not a JSON string becomes empty text; svnVersion alone is read as a
// number.
void TZAVVersionImpl::FillRecord(const QJsonObject& data)
{
    auto text = [&data](const char* key) { return data.value(QLatin1String(key)).toString(); };
    m_record.product = text("product");
    m_record.systemName = text("systemName");
    m_record.type = text("type");
    m_record.supporting = text("supporting");
    m_record.subSystem = text("subSystem");
    m_record.versionNum = text("versionNum");
    m_record.svnVersion = IntegerText(data.value(QStringLiteral("svnVersion")));
    m_record.updatePolicy = text("updatePolicy");
    m_record.versionStatus = text("versionStatus");
    m_record.changeContent = text("changeContent");
    m_record.fileName = text("fileName");
    m_record.fileFormat = text("fileFormat");
    m_record.fileSize = text("fileSize");
    m_record.fileMd5 = text("fileMd5");
    m_record.releaseTime = text("releaseTime");
    m_record.filePath = text("filePath");
}

EZAVVersionStatus TZAVVersionImpl::Query(const QString& product, QList<QString>& systemNames)
{
    if (WaitingLoop(ERequest::Query)) {
        qInfo() << "TZAVVersionImpl::Query sub systemName is checking ...";
        return EZAVVersionStatus::Busy;
    }
    QJsonObject reply;
    const EZAVVersionStatus status = Fetch(ERequest::Query,
                                           QStringLiteral("/versionserver/openapi/v1/product/info/")
                                               + QString::fromLatin1(QUrl::toPercentEncoding(product)),
                                           "check system_name", reply);
    if (status != EZAVVersionStatus::Success)
        return status;
    // Each missing level reads as an empty object or array, so any gap in the structure ends in
    // the DataError below.
    const QJsonArray names =
        reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("systemNames")).toArray();
    if (names.isEmpty()) {
        qCritical().noquote() << "TZAVVersionImpl::Query check system_name error, no systemname data : "
                              << QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        return EZAVVersionStatus::DataError;
    }
    // Emptied only now that there are names to put in. An entry that is not a string is added as
    // an empty one.
    systemNames.clear();
    for (const QJsonValue& name : names)
        systemNames.append(name.toString());
    return EZAVVersionStatus::Success;
}

// Compares part by part as numbers, the first difference deciding: "V1.10.0" against "1.9.3"
// becomes {1, 10, 0} against {1, 9, 3}, and 10 > 9 gives true. Stripping joins digits around a
// removed letter, so "1.2b3" is read as "1.23".
bool TZAVVersionImpl::IsNewer(QString& server, QString& local)
{
    static const QRegularExpression other(QStringLiteral("[^0-9.]"));
    server.remove(other);
    local.remove(other);
    const QList<int> serverParts = VersionParts(server);
    const QList<int> localParts = VersionParts(local);
    const int common = qMin(serverParts.size(), localParts.size());
    for (int i = 0; i < common; ++i) {
        if (serverParts[i] != localParts[i])
            return serverParts[i] > localParts[i];
    }
    // With equal common parts the longer version is newer, even if the extra part is zero: "1.2.0"
    // beats "1.2". Equal versions, or an empty server version, give false.
    return serverParts.size() > localParts.size();
}

// Rewrites both members through the reference parameters: after this call GetVersionNum returns
// "1.2.0" where the service sent "V1.2.0".
bool TZAVVersionImpl::IsHasNewVersion()
{
    return IsNewer(m_record.versionNum, m_localVersion);
}

// Any text but "0" counts, including the empty policy of a record not yet filled, so the answer
// has meaning only after a successful Check.
bool TZAVVersionImpl::IsForceUpgrde() const
{
    return m_record.updatePolicy != QLatin1String("0");
}

QString TZAVVersionImpl::NormalizedMd5(const QString& md5)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{32}$"));
    const QString plain = QString(md5).remove(QLatin1Char('-'));
    return hex.match(plain).hasMatch() ? plain : QString();
}

// Why the record's file may not be fetched, in the words of the log; empty when it may.
QString TZAVVersionImpl::DownloadRefusal() const
{
    // The first reason found is the one logged. Presence is tested before form, so an empty name
    // is not reported as an invalid one.
    if (m_record.fileName.isEmpty())
        return QStringLiteral("version name is empty.");
    if (m_record.filePath.isEmpty())
        return QStringLiteral("url is empty.");
    if (!IsPlainName(m_record.fileName))
        return QStringLiteral("version name is invalid.");
    const QUrl url(m_record.filePath);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("url is invalid.");
    if (NormalizedMd5(m_record.fileMd5).isEmpty())
        return QStringLiteral("md5 is invalid.");
    if (TZAVDir::GetDirVersion().isEmpty())
        return QStringLiteral("version dir is empty.");
    return QString();
}

// Every status but Success, NoNewVersion included, is also followed by a Failed signal, so a
// client may rely on the signal alone.
EZAVVersionStatus TZAVVersionImpl::Download()
{
    const EZAVVersionStatus status = StartDownload();
    if (status != EZAVVersionStatus::Success)
        ReportNothingStarted();
    return status;
}

EZAVVersionStatus TZAVVersionImpl::StartDownload()
{
    if (!IsHasNewVersion())
        return EZAVVersionStatus::NoNewVersion;
    const QString refusal = DownloadRefusal();
    if (!refusal.isEmpty()) {
        qCritical().noquote() << "TZAVVersionImpl::Download version download failed," << refusal;
        return EZAVVersionStatus::DownloadUnavailable;
    }
    // Joined without a separator, so the folder text has to end with one. Path and MD5 are kept as
    // members because Install reads them later, even if another Check has replaced the record by
    // then.
    m_downloadPath = TZAVDir::GetDirVersion() + m_record.fileName;
    m_downloadMd5 = NormalizedMd5(m_record.fileMd5);
    // The offset is looked up by path, address and MD5 together, and the task is created to go on
    // from there.
    const quint64 offset = TZAVResumeRecord::ResumeOffset(m_downloadPath, m_record.filePath, m_downloadMd5);
    m_taskId = m_download->CreateTask(m_record.filePath, m_downloadPath, m_downloadMd5, offset);
    if (m_taskId < 0) {
        qCritical() << "TZAVVersionImpl::Download version download failed, no task.";
        return EZAVVersionStatus::DownloadUnavailable;
    }
    // Success means only that the task was handed over; a refused start is reported through
    // SigStartRefused.
    m_download->StartTask(m_taskId);
    return EZAVVersionStatus::Success;
}

// A caller waiting for the download's end learns that none will come.
void TZAVVersionImpl::ReportNothingStarted()
{
    // Queued, so the signal comes after Download has returned its status and once this object's
    // thread runs its event loop. With this as context, the call is dropped if the object is
    // deleted first.
    QMetaObject::invokeMethod(
        this, [this] { emit SigStateChanged(EZAVDownloadStatus::Failed); }, Qt::QueuedConnection);
}

// Reaches the task of the latest StartDownload only; before the first one the id is -1.
void TZAVVersionImpl::Cancel()
{
    m_download->RemoveTask(m_taskId);
}

// The task id is not looked at. Two specific failures are folded into Failed, so clients have one
// failure state to handle for them; other states pass unchanged.
void TZAVVersionImpl::OnStateChanged(int, EZAVDownloadStatus eState)
{
    if (eState == EZAVDownloadStatus::EmptySavePath || eState == EZAVDownloadStatus::RequestFailed)
        eState = EZAVDownloadStatus::Failed;
    emit SigStateChanged(eState);
}

EZAVVersionStatus TZAVVersionImpl::Install()
{
    if (!QFileInfo(m_downloadPath).isFile()) {
        qCritical().noquote() << "TZAVVersionImpl::Install install exe is not exist, path: " << m_downloadPath;
        return EZAVVersionStatus::InstallerMissing;
    }
    // Links are resolved once, so the path that is hashed is also the one given to the launcher.
    const QString file = QFileInfo(m_downloadPath).canonicalFilePath();
    QString digest;
    // An empty MD5 means this object has prepared no download, and the test stops there without
    // hashing. A file that cannot be hashed is turned down just like one with another digest.
    if (m_downloadMd5.isEmpty() || TZAVMD5Impl::GetMD5(file, true, digest) != EZAVMD5Status::Finished
        || digest != m_downloadMd5) {
        qCritical().noquote() << "TZAVVersionImpl::Install installer changed since it was verified, path: " << file;
        return EZAVVersionStatus::InstallerMissing;
    }
    const QStringList command = platform::LaunchCommand(TZAVCommonSettings::UpdateLauncher(), file);
    if (command.isEmpty()) {
        qCritical() << "TZAVVersionImpl::Install no update launcher configured";
        return EZAVVersionStatus::InstallerMissing;
    }
    if (!platform::RunAndWait(command)) {
        qCritical().noquote() << "TZAVVersionImpl::Install launcher did not start:" << command.first();
        return EZAVVersionStatus::InstallerMissing;
    }
    return EZAVVersionStatus::InstallerStarted;
}
