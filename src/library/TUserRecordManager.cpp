/*
 * Posts usage records as JSON to the data collection URL and uploads offline play records as
 * multipart forms. The public recording methods note the time in the caller's thread and hand the
 * rest to Run, which executes it on this object's thread, so the pending maps need no lock.
 * Downloads and plays come in pairs: Begin files an entry, End takes it out and posts it with the
 * time elapsed. An upload stays in m_uploads until OnRequestFinished sees its answer, and the
 * local file is removed only after the server reports success.
 */
#include "library/TUserRecordManager.h"

#include "app/TAppMonitor.h"
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TInstanceHolder.h"
#include "app/TJsonObject.h"
#include "library/TDrivePath.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QThread>
#include <QUrl>

namespace {

TInstanceHolder<TUserRecordManager> g_instance;

const QString kSuccessCode = QStringLiteral("00000000");

// Milliseconds since the epoch, sent as text; the value does not depend on the local time zone.
QString Timestamp(const QDateTime& now)
{
    return QString::number(now.toMSecsSinceEpoch());
}

// Whole seconds, with the rest cut off: 2999 ms gives "2" and 999 ms gives "0".
QString Elapsed(const QDateTime& start, const QDateTime& end)
{
    return QString::number(start.msecsTo(end) / 1000);
}

// Moves the pending record of key out of records; false when none was begun.
template <typename T> bool TakePending(QMap<QString, T>& records, const QString& key, T* entry)
{
    const auto found = records.find(key);
    if (found == records.end())
        return false;
    *entry = found.value();
    // The value is copied out before this, since the erase invalidates the iterator. With the
    // entry gone, a second End for the same key finds nothing.
    records.erase(found);
    return true;
}

} // namespace

TUserRecordManager::TUserRecordManager() : m_requests(THttpRequestManager::Instance())
{
    connect(m_requests, &THttpRequestManager::Finished, this, &TUserRecordManager::OnRequestFinished);
}

// An upload still under way reads its body until the request layer ends its reply, so the
// request layer takes the bodies over and deletes them after its replies.
TUserRecordManager::~TUserRecordManager()
{
    // keys() is a copy of the map's keys. When there is no request layer any more, nobody is left
    // to take the bodies, so they are deleted here.
    for (QObject* parts : m_uploads.keys()) {
        if (m_requests)
            parts->setParent(m_requests);
        else
            delete parts;
    }
}

TUserRecordManager* TUserRecordManager::Instance()
{
    return g_instance.Get([] { return new TUserRecordManager(); });
}

void TUserRecordManager::Shutdown()
{
    g_instance.Reset();
}

// Queued invocations from one thread to one object arrive in the order they were made.
void TUserRecordManager::Run(std::function<void()> call)
{
    // On the object's own thread the call runs before Run returns; from another thread it waits
    // for the event loop. Callers must therefore capture by value, as their arguments may be gone
    // by then. Calls still queued when the object is destroyed are dropped by Qt.
    if (QThread::currentThread() == thread())
        call();
    else
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

// Has to come before RecordStartup, which otherwise reports an elapsed time of 0.
void TUserRecordManager::SetStartupTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    Run([this, now] { m_startupTime = now; });
}

void TUserRecordManager::RecordStartup()
{
    // Taken outside the lambda, so time spent waiting in the queue is not counted as startup time.
    const QDateTime now = QDateTime::currentDateTime();
    Run([this, now] {
        const QString elapsed = m_startupTime.isNull() ? QStringLiteral("0") : Elapsed(m_startupTime, now);
        PostRecord(QStringLiteral("qv_tavelo_startup"), {{QStringLiteral("timestamp"), Timestamp(now)},
                                                         {QStringLiteral("elapsed"), elapsed},
                                                         {QStringLiteral("status"), QStringLiteral("success")},
                                                         {QStringLiteral("os"), GetOsName()}});
    });
}

// Called from another thread, the record is posted only when this object's event loop gets to it,
// so that loop must still be running.
void TUserRecordManager::RecordShutdown()
{
    const QDateTime now = QDateTime::currentDateTime();
    Run([this, now] {
        PostRecord(QStringLiteral("qv_tavelo_shutdown"), {{QStringLiteral("timestamp"), Timestamp(now)}});
    });
}

// The common body of the connect and disconnect records, which differ only in type. It runs inside
// Run, so the time comes in as a parameter instead of being read here.
void TUserRecordManager::RecordDevice(const char* type, const QDateTime& now, const QString& deviceBrand,
                                      const QString& deviceId, const QString& deviceModel, const QString& consumerId)
{
    PostRecord(QLatin1String(type), {{QStringLiteral("timestamp"), Timestamp(now)},
                                     {QStringLiteral("deviceBrand"), deviceBrand},
                                     {QStringLiteral("device_id"), deviceId},
                                     {QStringLiteral("deviceModel"), deviceModel},
                                     {QStringLiteral("consumer_id"), consumerId}});
}

void TUserRecordManager::RecordDeviceConnect(QString deviceBrand, QString deviceId, QString deviceModel,
                                             QString consumerId)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The capture copies the four strings and the time, which keeps them valid in a queued call.
    Run([=] { RecordDevice("qv_tavelo_device_connect", now, deviceBrand, deviceId, deviceModel, consumerId); });
}

void TUserRecordManager::RecordDeviceDisconnect(QString deviceBrand, QString deviceId, QString deviceModel,
                                                QString consumerId)
{
    const QDateTime now = QDateTime::currentDateTime();
    Run([=] { RecordDevice("qv_tavelo_device_un_connect", now, deviceBrand, deviceId, deviceModel, consumerId); });
}

// A second Begin for the same goods replaces the first, so the elapsed time then counts from the
// later one. BeginPlayRecord does the opposite.
void TUserRecordManager::BeginDownloadRecord(QString shopId, QString goodsId, QString deviceId, QString consumerId)
{
    const QDateTime now = QDateTime::currentDateTime();
    Run([=] { m_downloads.insert(goodsId, TPendingDownloadRecord{now, shopId, goodsId, deviceId, consumerId}); });
}

// Posts nothing unless a Begin with the same goodsId came before. The status is the caller's text,
// sent unchanged; a download begun at second 10 and ended at 14.7 reports "4" as elapsed.
void TUserRecordManager::EndDownloadRecord(QString goodsId, QString status)
{
    const QDateTime now = QDateTime::currentDateTime();
    Run([=] {
        TPendingDownloadRecord entry;
        if (!TakePending(m_downloads, goodsId, &entry))
            return;
        PostRecord(QStringLiteral("qv_tavelo_download"), {{QStringLiteral("timestamp"), Timestamp(now)},
                                                          {QStringLiteral("elapsed"), Elapsed(entry.start, now)},
                                                          {QStringLiteral("status"), status},
                                                          {QStringLiteral("shop_id"), entry.shop_id},
                                                          {QStringLiteral("goods_id"), entry.goods_id},
                                                          {QStringLiteral("device_id"), entry.device_id},
                                                          {QStringLiteral("consumer_id"), entry.consumer_id}});
    });
}

void TUserRecordManager::BeginPlayRecord(QString key, QString prefixCode, QString suffixCode, QString serviceCode,
                                         QString versionCode, QString deviceId, QString consumerId)
{
    const QDateTime now = QDateTime::currentDateTime();
    Run([=] {
        // The first Begin wins: repeating it for a play under way neither restarts the clock nor
        // changes the codes.
        if (m_plays.contains(key))
            return;
        m_plays.insert(
            key, TPendingPlayRecord{now, key, prefixCode, suffixCode, serviceCode, versionCode, deviceId, consumerId});
    });
}

// Only the result and the end time come from this call; the codes and ids are those given to
// BeginPlayRecord. Without a matching entry nothing is posted.
void TUserRecordManager::EndPlayRecord(QString key, QString result)
{
    const QDateTime now = QDateTime::currentDateTime();
    Run([=] {
        TPendingPlayRecord entry;
        if (!TakePending(m_plays, key, &entry))
            return;
        PostRecord(QStringLiteral("qv_tavelo_play_on_line"), {{QStringLiteral("timestamp"), Timestamp(now)},
                                                              {QStringLiteral("prefix_code"), entry.prefix_code},
                                                              {QStringLiteral("suffix_code"), entry.suffix_code},
                                                              {QStringLiteral("service_code"), entry.service_code},
                                                              {QStringLiteral("result"), result},
                                                              {QStringLiteral("version_code"), entry.version_code},
                                                              {QStringLiteral("elapsed"), Elapsed(entry.start, now)},
                                                              {QStringLiteral("device_id"), entry.device_id},
                                                              {QStringLiteral("consumer_id"), entry.consumer_id}});
    });
}

// Wraps the fields in the envelope that all records share: type, data and topic. The outcome of
// the post is not looked at and the record is not kept, so each one is tried once.
void TUserRecordManager::PostRecord(const QString& type, const QJsonObject& data)
{
    TJsonObject record;
    record.m_jsonObject = {{QStringLiteral("type"), type},
                           {QStringLiteral("data"), data},
                           {QStringLiteral("topic"), QStringLiteral("qv_overall")}};
    THttpRequestManager::Instance()->Post(this, TCommonApp::Instance()->GetDataCollectionUrl(), record);
}

void TUserRecordManager::UploadOfflinePlayRecord(QString filePath, QString name)
{
    Run([=] { StartUpload(filePath, name); });
}

// Runs on the object's thread through Run. The caller gets no result: a file that cannot be opened
// or a refused post is only logged, and the local file stays where it is.
void TUserRecordManager::StartUpload(const QString& filePath, const QString& name)
{
    qDebug() << "TUserRecordManager::UploadOfflinePlayRecord" << filePath << name;
    // The name is a device id: one path segment, whatever it holds.
    const QString url = TCommonApp::Instance()->GetOfflineRecordUrl() + QLatin1Char('/')
                        + QString::fromLatin1(QUrl::toPercentEncoding(name));
    const QString localPath = TDrivePath::ToLocal(filePath);
    auto* parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // The file is a child of the form, so deleting the form also closes and frees the file on each
    // way out.
    auto* file = new QFile(localPath, parts);
    if (localPath.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        qWarning() << "TUserRecordManager::UploadOfflinePlayRecord"
                   << "open file fail";
        delete parts;
        return;
    }
    QHttpPart part;
    part.setRawHeader(
        "Content-Disposition",
        QStringLiteral("form-data; name=\"file\";filename=\"%1\"").arg(QFileInfo(localPath).fileName()).toUtf8());
    // The part reads from the open file while the upload runs instead of holding its content, so
    // file and form have to outlive the reply.
    part.setBodyDevice(file);
    parts->append(part);
    // The form serves both as body and as requester, which is how OnRequestFinished recognises the
    // upload by its pointer.
    if (!THttpRequestManager::Instance()->Post(parts, url, parts)) {
        qWarning() << "TUserRecordManager::UploadOfflinePlayRecord"
                   << "post fail";
        delete parts;
        return;
    }
    // Entered only once the post was accepted, so the failure paths above have no entry to undo.
    // The path is kept for the removal after a successful upload.
    m_uploads.insert(parts, localPath);
}

// The two tests are independent. An upload is matched by URL and by its form; a collection answer
// is matched by URL alone, whatever its error or status, so SigDataCollectHandled says that a
// record was answered, not that it was accepted.
void TUserRecordManager::OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error,
                                           QString errorString, int statusCode, QByteArray data)
{
    Q_UNUSED(error);
    Q_UNUSED(errorString);
    Q_UNUSED(statusCode);
    if (requester && url.contains(TCommonApp::Instance()->GetOfflineRecordUrl()) && m_uploads.contains(requester))
        UploadFinished(requester, data);
    if (url.contains(TCommonApp::Instance()->GetDataCollectionUrl()))
        emit SigDataCollectHandled();
}

// Success is judged from the body alone: it must parse and carry the success code as a string.
// Otherwise the form is released but the local file is kept.
void TUserRecordManager::UploadFinished(QObject* requester, const QByteArray& data)
{
    qDebug() << "UploadOfflinePlayRecord result" << data;
    TJsonObject reply;
    const bool success = reply.FromJson(data)
                         && reply.m_jsonObject.value(QLatin1String("resultCode")).toString() == kSuccessCode;
    // From here on the destructor no longer sees this upload; the form is released below.
    const QString path = m_uploads.take(requester);
    // Windows does not remove a file that is still open, and the form that owns it is deleted only
    // later, so it is closed explicitly first.
    for (QFile* file : requester->findChildren<QFile*>())
        file->close();
    // The form is the requester of the signal being delivered, so it must not be deleted on the
    // spot.
    requester->deleteLater();
    if (!success)
        return;
    const bool removed = QFile::remove(path);
    qInfo() << "TUserRecordManager::OnRequestFinished"
            << (removed ? "remove OfflinePlayRecord success" : "remove OfflinePlayRecord fail") << path;
}

// Name and bits are joined without a separator.
QString TUserRecordManager::GetOsName()
{
    return TAppMonitor::GetOSName() + TAppMonitor::GetOSBits();
}

// The numbers are those of QSysInfo::WinVersion in Qt 5. Only exact values match: 160 gives
// "Windows 8", while 161 gives "Unknown Windows".
QString TUserRecordManager::WindowsVersionName(int winVersion)
{
    // Built on the first call and shared by later ones; the language makes that first construction
    // thread-safe, and the map is only read afterwards.
    static const QMap<int, QString> names{{1, QStringLiteral("Windows 3.1 with Win 32s")},
                                          {2, QStringLiteral("Windows 95")},
                                          {3, QStringLiteral("Windows 98")},
                                          {4, QStringLiteral("Windows Me")},
                                          {15, QStringLiteral("MS-DOS-based version of Windows")},
                                          {16, QStringLiteral("Windows NT")},
                                          {32, QStringLiteral("Windows 2000")},
                                          {48, QStringLiteral("Windows XP")},
                                          {64, QStringLiteral("Windows Server 2003")},
                                          {128, QStringLiteral("Windows Vista")},
                                          {144, QStringLiteral("Windows 7")},
                                          {160, QStringLiteral("Windows 8")},
                                          {176, QStringLiteral("Windows 8.1")},
                                          {192, QStringLiteral("Windows 10")},
                                          {240, QStringLiteral("NT-based version of Windows")},
                                          {3840, QStringLiteral("CE-based version of Windows")}};
    return names.value(winVersion, QStringLiteral("Unknown Windows"));
}
