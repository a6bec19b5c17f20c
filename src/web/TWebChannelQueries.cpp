// The bridge's server queries: the user's pens, their brands, one pen, and loss reports.
#include "web/TWebChannelObject.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "library/TAccountRequest.h"
#include "library/TLoginManager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>

namespace {

// The returned string is built while the lock is still held, so callers work on their own copy and
// hold no login mutex during a request. They take an empty result to mean that nobody is logged
// in.
QString CurrentUserId()
{
    TLoginManager* login = TLoginManager::Instance();
    QMutexLocker lock(login->GetMutex());
    return login->GetCurrentUser().userId;
}

// Percent-encoding keeps an id inside one path segment: "a/b" becomes "a%2Fb". Dots stay as they
// are, which is why IsBadSegment has to refuse "." and ".." separately. The encoded bytes are
// plain ASCII, so fromLatin1 loses nothing.
QString Segment(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace

// Ids become path segments: encoded, and never "", "." or "..", which would name another path.
bool TWebChannelObject::IsBadSegment(const QString& id)
{
    return id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..");
}

QString TWebChannelObject::DeviceUrlOf(const QString& id)
{
    return TCommonApp::Instance()->GetDevicesUrl() + QLatin1Char('/') + Segment(id);
}

QString TWebChannelObject::BrandUrlOf(const QString& id)
{
    return TCommonApp::Instance()->GetBrandInfoUrl() + QLatin1Char('/') + Segment(id);
}

// True means that the body is a JSON object, not that the server reported success; callers must
// still check resultMsg. On false both output arguments keep their old values.
bool TWebChannelObject::ParseAnswer(const QByteArray& body, QJsonObject& data, QString& resultMsg)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    resultMsg = document.object().value(QStringLiteral("resultMsg")).toString();
    // A missing, null or array "data" turns into an empty object here, so handlers that need a
    // real object test the raw value as well.
    data = document.object().value(QStringLiteral("data")).toObject();
    return true;
}

bool TWebChannelObject::Send(QObject* requester, const QString& url)
{
    return THttpRequestManager::Instance()->Get(requester, TAccountRequest::For(url));
}

bool TWebChannelObject::IsOwnRequester(QObject* requester) const
{
    // EndChain removes the key, so an answer that arrives after its chain has ended is no longer
    // recognised. The pointer is compared and not dereferenced.
    return requester && (requester == this || m_deviceChains.contains(requester) || m_brandChains.contains(requester));
}

// Runs in two stages: one request for the list of bound devices, then one request per device
// through AdvanceChain. The page gets a single array at the end.
QString TWebChannelObject::JSgetMyDeviceInfo()
{
    const QString empty = QStringLiteral("[]");
    if (!Allowed("JSgetMyDeviceInfo", false))
        return empty;
    qInfo() << "TWebChannelObject::JSgetMyDeviceInfo";
    const QString userId = CurrentUserId();
    if (userId.isEmpty()) {
        qInfo() << "TWebChannelObject::JSgetMyDeviceInfo"
                << "not login";
        return empty;
    }
    const QString url = TAccountRequest::WithQuery(TCommonApp::Instance()->GetMyDevicesUrl(),
                                                   {{QStringLiteral("systemId"), TCommonApp::Instance()->GetSystemId()},
                                                    {QStringLiteral("userAccount"), userId},
                                                    {QStringLiteral("status"), QStringLiteral("1")}});
    // The bridge is the parent, so a requester still waiting at shutdown is destroyed with it;
    // otherwise EndChain disposes of it.
    auto* requester = new QObject(this);
    // The insert must come before Send, which may run a nested event loop, and the answer is
    // accepted only if the chain is found.
    m_deviceChains.insert(requester, TBridgeRequestChain{requester, 0, {}, {}});
    qInfo() << "TWebChannelObject::JSgetMyDeviceInfo"
            << "start GetUserBindDeviceList" << requester;
    // With no request under way no answer would end the chain, so it is ended here and the page is
    // sent an empty array.
    if (!Send(requester, url))
        EndChain(m_deviceChains, requester, &TWebChannelObject::SigNotifyJSgetMyDeviceInfo);
    return empty;
}

// Looks up the brands one after another and signals them as one array. A parameter that yields no
// usable id ends the call with a log line and no signal.
QString TWebChannelObject::JSgetBrandInfo(const QString& param)
{
    if (!Allowed("JSgetBrandInfo", false))
        return QString();
    qInfo() << "TWebChannelObject::JSgetBrandInfo" << param;
    QJsonObject json;
    if (!ParseObject(param, json)) {
        qInfo() << "TWebChannelObject::JSgetBrandInfo"
                << "FromJson Fail";
        return QString();
    }
    if (!json.value(QStringLiteral("brandId")).isArray()) {
        qInfo() << "TWebChannelObject::JSgetBrandInfo"
                << "brandIds is not Array";
        return QString();
    }
    QStringList ids;
    // Unusable entries are skipped without rejecting the rest: ["7", "", 3, "9"] gives the ids "7"
    // and "9". Duplicates stay and are requested once for each occurrence.
    for (const QJsonValue& value : json.value(QStringLiteral("brandId")).toArray()) {
        if (!value.isString())
            qInfo() << "TWebChannelObject::JSgetBrandInfo"
                    << "not string";
        else if (value.toString().isEmpty())
            qInfo() << "TWebChannelObject::JSgetBrandInfo"
                    << "string size 0";
        else
            ids.append(value.toString());
    }
    if (ids.isEmpty()) {
        qInfo() << "TWebChannelObject::JSgetBrandInfo"
                << "request brandid list is empty";
        return QString();
    }
    auto* requester = new QObject(this);
    m_brandChains.insert(requester, TBridgeRequestChain{requester, 0, ids, {}});
    qInfo() << "TWebChannelObject::JSgetBrandInfo"
            << "start GetDeviceBrandInfo" << requester;
    AdvanceChain(m_brandChains, requester, &TWebChannelObject::BrandUrlOf, &TWebChannelObject::SigNotifyJSgetBrandInfo,
                 "continue GetDeviceBrandInfo");
    return QString();
}

QString TWebChannelObject::JSgetDeviceInfo(const QString& param)
{
    if (!Allowed("JSgetDeviceInfo", false))
        return QString();
    qInfo() << "TWebChannelObject::JSgetDeviceInfo" << param;
    QJsonObject json;
    if (!ParseObject(param, json)) {
        qInfo() << "TWebChannelObject::JSgetDeviceInfo"
                << "FromJson Fail";
        return QString();
    }
    const QString id = json.value(QStringLiteral("deviceId")).toString();
    // Without an id there is nothing to ask the server, so SendDeviceInfo is called at once with
    // empty server data.
    if (id.isEmpty()) {
        SendDeviceInfo(QJsonObject(), true);
        return QString();
    }
    if (IsBadSegment(id)) {
        qInfo() << "TWebChannelObject::JSgetDeviceInfo"
                << "illegal param" << id;
        return QString();
    }
    m_requestedDeviceId = id;
    // The bridge itself is the requester, so OnDeviceAnswer finds no chain and passes the data
    // straight to SendDeviceInfo.
    Send(this, DeviceUrlOf(id));
    return QString();
}

QString TWebChannelObject::JSchangeDeviceLossStatus(const QString& param)
{
    if (!Allowed("JSchangeDeviceLossStatus", false))
        return QString();
    qInfo() << "TWebChannelObject::JSchangeDeviceLossStatus" << param;
    QJsonObject json;
    if (!ParseObject(param, json)) {
        qInfo() << "TWebChannelObject::JSchangeDeviceLossStatus"
                << "FromJson Fail";
        return QString();
    }
    const QString id = json.value(QStringLiteral("deviceId")).toString();
    const int status = json.value(QStringLiteral("deviceStatus")).toInt(0);
    // The id travels in the JSON body and not in the path, so the check for "." and ".." is not
    // needed here.
    if (id.isEmpty() || (status != 0 && status != 1)) {
        qInfo() << "TWebChannelObject::JSchangeDeviceLossStatus"
                << "illegal param" << id << status;
        return QString();
    }
    const QString userId = CurrentUserId();
    if (userId.isEmpty()) {
        qInfo() << "TWebChannelObject::JSchangeDeviceLossStatus"
                << "not login";
        return QString();
    }
    const QJsonObject body{{QStringLiteral("deviceId"), id},
                           {QStringLiteral("userAccount"), userId},
                           {QStringLiteral("systemId"), TCommonApp::Instance()->GetSystemId()}};
    TCommonApp* app = TCommonApp::Instance();
    // The chosen URL is also how the answer is told apart later: OnRequestFinished derives the
    // reported status, 0 or 1, from it.
    const QString url = status == 1 ? app->GetDeviceNormalStatusUrl() : app->GetDeviceLossStatusUrl();
    THttpRequestManager::Instance()->Put(this, TAccountRequest::For(url),
                                         QJsonDocument(body).toJson(QJsonDocument::Compact), true);
    return QString();
}

// Sends the request of the item at the chain's index; an item that cannot be sent counts as a
// failed step. A send may wait for its ticket in a nested loop where other calls arrive, so
// the chain is looked up again after it.
void TWebChannelObject::AdvanceChain(TChainMap& chains, QObject* requester, TUrlOf urlOf, TNotify notify,
                                     const char* step)
{
    // Keeps at most one request under way per chain. With ids "a", "..", "b" it sends "a" and
    // returns; after that answer the index is 1, ".." is skipped without a request, and "b" is
    // sent at index 2. Its answer makes the index 3, equal to the size, and the chain ends.
    for (;;) {
        auto it = chains.find(requester);
        if (it == chains.end())
            return;
        if (it->nextIndex >= it->ids.size()) {
            EndChain(chains, requester, notify);
            return;
        }
        // A copy, not a reference, because the chain may be gone by the time Send returns.
        const QString id = it->ids.at(it->nextIndex);
        qInfo() << "TWebChannelObject::AdvanceChain" << step << requester << it->nextIndex << id;
        // After a successful send the index stays put; the answer handler needs it to match the
        // result and advances it afterwards.
        if (!IsBadSegment(id) && Send(requester, urlOf(id)))
            return;
        it = chains.find(requester);
        if (it == chains.end())
            return;
        ++it->nextIndex;
    }
}

// Does nothing for an unknown requester, so ending a chain twice sends no second signal.
void TWebChannelObject::EndChain(TChainMap& chains, QObject* requester, TNotify notify)
{
    const auto it = chains.find(requester);
    if (it == chains.end())
        return;
    // The results must be turned into text before the erase, which destroys them along with the
    // chain.
    const QString results = Compact(it->results);
    qInfo() << "TWebChannelObject::EndChain" << requester << results;
    // The chain leaves the map before the page is notified, so a call made in response to the
    // signal cannot meet a finished chain.
    chains.erase(it);
    // Deferred, because callers further up the stack may still hold this pointer.
    requester->deleteLater();
    Notify(notify, results);
}

// The network error and status code are ignored; the body decides. A failed request without a
// usable body still reaches its handler, which lets a chain move on to its next id.
void TWebChannelObject::OnRequestFinished(QObject* requester, const QString& url, QNetworkReply::NetworkError,
                                          const QString&, int, const QByteArray& data)
{
    // The request manager is shared, so answers to other requesters can arrive here and must be
    // dropped before the URL is looked at.
    if (!IsOwnRequester(requester))
        return;
    TCommonApp* app = TCommonApp::Instance();
    // The status paths first: the devices path is a prefix of both.
    if (url.contains(app->GetDeviceLossStatusUrl()))
        OnStatusAnswer(data, 0);
    else if (url.contains(app->GetDeviceNormalStatusUrl()))
        OnStatusAnswer(data, 1);
    else if (url.contains(app->GetBrandInfoUrl()))
        OnBrandAnswer(requester, data);
    else if (url.contains(app->GetMyDevicesUrl()))
        OnBoundDevicesAnswer(requester, data);
    else if (url.contains(app->GetDevicesUrl()))
        OnDeviceAnswer(requester, data);
}

// The page hears about success alone: a refused or unreadable answer produces no signal.
void TWebChannelObject::OnStatusAnswer(const QByteArray& body, int deviceStatus)
{
    QJsonObject data;
    QString resultMsg;
    if (!ParseAnswer(body, data, resultMsg) || resultMsg.compare(QLatin1String("success"), Qt::CaseInsensitive) != 0)
        return;
    const QJsonObject json{{QStringLiteral("deviceStatus"), deviceStatus}};
    qInfo() << "TWebChannelObject::OnRequestFinished"
            << "SigNotifyJSchangeDeviceLossStatus" << json;
    NotifyJson(&TWebChannelObject::SigNotifyJSchangeDeviceLossStatus, json);
}

// Adds one brand to the chain and moves on. A failed lookup adds nothing, so the final array can
// be shorter than the id list but keeps its order.
void TWebChannelObject::OnBrandAnswer(QObject* requester, const QByteArray& body)
{
    const auto it = m_brandChains.find(requester);
    if (it == m_brandChains.end())
        return;
    QJsonObject data;
    QString resultMsg;
    const QJsonValue dataValue = QJsonDocument::fromJson(body).object().value(QStringLiteral("data"));
    if (ParseAnswer(body, data, resultMsg) && resultMsg.compare(QLatin1String("success"), Qt::CaseInsensitive) == 0
        && dataValue.isObject()) {
        it->results.append(QJsonObject{{QStringLiteral("brandId"), data.value(QStringLiteral("brandCode")).toString()},
                                       {QStringLiteral("brandName"), data.value(QStringLiteral("name")).toString()}});
        qInfo() << "TWebChannelObject::OnRequestFinished"
                << "GetDeviceBrandInfo" << requester << it->nextIndex;
    }
    // Advances on failure too; otherwise AdvanceChain would request the same id again.
    ++it->nextIndex;
    AdvanceChain(m_brandChains, requester, &TWebChannelObject::BrandUrlOf, &TWebChannelObject::SigNotifyJSgetBrandInfo,
                 "continue GetDeviceBrandInfo");
}

void TWebChannelObject::OnBoundDevicesAnswer(QObject* requester, const QByteArray& body)
{
    // A body that is not a JSON object gives an empty object here, which then fails the resultMsg
    // test like a refusal.
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const auto it = m_deviceChains.find(requester);
    const QJsonValue data = answer.value(QStringLiteral("data"));
    if (answer.value(QStringLiteral("resultMsg")).toString() != QLatin1String("SUCCESS") || !data.isArray()
        || it == m_deviceChains.end()) {
        EndChain(m_deviceChains, requester, &TWebChannelObject::SigNotifyJSgetMyDeviceInfo);
        if (it == m_deviceChains.end())
            Notify(&TWebChannelObject::SigNotifyJSgetMyDeviceInfo, QStringLiteral("[]"));
        return;
    }
    // A device without a string deviceId adds an empty id, which AdvanceChain later skips as a bad
    // segment. An empty list ends the chain at once with an empty array.
    for (const QJsonValue& device : data.toArray()) {
        if (device.isObject())
            it->ids.append(device.toObject().value(QStringLiteral("deviceId")).toString());
    }
    qInfo() << "TWebChannelObject::OnRequestFinished"
            << "start GetDeviceInfo" << requester << it->ids;
    AdvanceChain(m_deviceChains, requester, &TWebChannelObject::DeviceUrlOf,
                 &TWebChannelObject::SigNotifyJSgetMyDeviceInfo, "continue GetDeviceInfo");
}

// Serves two kinds of request: a step of a device chain, and the single query of JSgetDeviceInfo.
// The chain lookup tells them apart.
void TWebChannelObject::OnDeviceAnswer(QObject* requester, const QByteArray& body)
{
    QJsonObject data;
    QString resultMsg;
    const bool ok = ParseAnswer(body, data, resultMsg)
                    && resultMsg.compare(QLatin1String("success"), Qt::CaseInsensitive) == 0
                    && QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).isObject();
    const auto it = m_deviceChains.find(requester);
    if (it == m_deviceChains.end()) {
        if (ok)
            SendDeviceInfo(data, true);
        return;
    }
    if (ok) {
        // The deviceId comes from the chain and not from the answer, so this must run before the
        // index moves. value() yields an empty string if the index is out of range, where at()
        // would assert.
        it->results.append(
            QJsonObject{{QStringLiteral("deviceId"), it->ids.value(it->nextIndex)},
                        {QStringLiteral("brandId"), data.value(QStringLiteral("brandCode")).toString()},
                        {QStringLiteral("brandName"), data.value(QStringLiteral("brandName")).toString()},
                        {QStringLiteral("model"), data.value(QStringLiteral("modelName")).toString()},
                        {QStringLiteral("name"), data.value(QStringLiteral("modelName")).toString()},
                        {QStringLiteral("picture"), QString()},
                        {QStringLiteral("status"), data.value(QStringLiteral("status")).toInt()}});
        qInfo() << "TWebChannelObject::OnRequestFinished"
                << "GetDeviceInfo" << requester << it->nextIndex;
    }
    // Reached for failed answers as well, so one unreadable device does not stop the remaining
    // ones.
    ++it->nextIndex;
    AdvanceChain(m_deviceChains, requester, &TWebChannelObject::DeviceUrlOf,
                 &TWebChannelObject::SigNotifyJSgetMyDeviceInfo, "continue GetDeviceInfo");
}
