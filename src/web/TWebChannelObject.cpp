/*
 * Answers calls from page scripts and reports the program's events to the page, as far as the
 * page's origin is listed. A script method first asks Allowed(), then reads its parameter and does
 * its work; an answer, where there is one, goes out as a SigNotify signal, and the return value is
 * empty except in JSGetErrorMsg. The On handlers are driven by the connections made in the
 * constructor. Notify checks the origin again at the moment of sending. Login and device data are
 * read under their managers' mutexes and sent after the lock is released.
 */
#include "web/TWebChannelObject.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TNetworkErrorHelper.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "library/TAccountRequest.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "platform/DesktopOpen.h"
#include "platform/qt/AtomicFile.h"
#include "platform/qt/SchemeHandler.h"
#include "web/TGoodsDownloadProbe.h"

#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QRegularExpression>

namespace {

// Counted in bytes of UTF-8; 4096 itself is still accepted.
constexpr int kMaxTokenBytes = 4096;

// Reduces the program's language code to two values. A code that begins with "zh" in any case,
// such as "zh_CN", gives "zh"; every other code, an empty one included, gives "en". The table is
// filled only because GetLanguage asks for it.
QString UiLanguage()
{
    QList<QPair<QString, QString>> table;
    QString code;
    TCommonApp::Instance()->GetLanguage(table, code);
    return code.startsWith(QLatin1String("zh"), Qt::CaseInsensitive) ? QStringLiteral("zh") : QStringLiteral("en");
}

// A token becomes a request header: printable ASCII only, and not unbounded.
bool IsAcceptableToken(const QByteArray& token)
{
    if (token.isEmpty() || token.size() > kMaxTokenBytes)
        return false;
    for (const char c : token) {
        // The lower bound shuts out CR and LF, which would end a header line. A byte of a
        // multi-byte UTF-8 character fails on either kind of char: it is negative where char is
        // signed and above 0x7e where it is unsigned.
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

} // namespace

// Direct connections run each handler inside the emitting call and on the emitting thread. The
// login and device handlers lock their manager's mutex there, so an emitter must not hold that
// mutex unless it is recursive.
TWebChannelObject::TWebChannelObject(QObject* parent) : QObject(parent)
{
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    connect(TLoginManager::Instance(), &TLoginManager::LoginStatusChanged, this,
            &TWebChannelObject::OnLoginStatusChanged, Qt::DirectConnection);
    connect(TDeviceManager::Instance(), &TDeviceManager::DeviceStatusChanged, this,
            &TWebChannelObject::OnDeviceStatusChanged, Qt::DirectConnection);
    connect(THttpRequestManager::Instance(), &THttpRequestManager::Finished, this,
            &TWebChannelObject::OnRequestFinished, Qt::DirectConnection);
    connect(hub, &TSignalBridgeManager::PaySuccess, this, &TWebChannelObject::OnPaySuccess, Qt::DirectConnection);
    connect(hub, &TSignalBridgeManager::IsliCodeHasDigitalGoods, this, &TWebChannelObject::OnIsliCodeHasDigitalGoods,
            Qt::DirectConnection);
    connect(TLibraryManagerNew::Instance(), &TLibraryManagerNew::SigUpdated, this,
            &TWebChannelObject::OnLocalDataUpdate, Qt::DirectConnection);
    connect(hub, &TSignalBridgeManager::SendDownloadStatusToJs, this, &TWebChannelObject::OnSendDownloadStatusToJs,
            Qt::DirectConnection);
    connect(hub, &TSignalBridgeManager::GetGoodsInstall, this, &TWebChannelObject::OnGetGoodsInstall,
            Qt::DirectConnection);
    connect(hub, &TSignalBridgeManager::LocalGoodsDeleted, this, &TWebChannelObject::OnLocalGoodsDeleted,
            Qt::DirectConnection);
}

TWebChannelObject::~TWebChannelObject() = default;

// ---- The gate

bool TWebChannelObject::Allowed(const char* method, bool isliToo) const
{
    // Without a provider the URL is empty and matches no list, so the call is refused. The
    // provider is asked anew each time, so that the decision does not rest on an origin remembered
    // from an earlier page.
    const QUrl origin = m_originProvider ? m_originProvider() : QUrl();
    // A full origin may use each method; an ISLI origin passes only where the caller sets isliToo.
    if (m_origins.IsFull(origin) || (isliToo && m_origins.IsIsli(origin)))
        return true;
    qWarning().noquote() << QStringLiteral("TWebChannelObject::%1 untrusted origin %2")
                                .arg(QLatin1String(method), TTrustedOrigins::OriginOf(origin));
    return false;
}

// Applies the same rule as Allowed() but logs nothing: program events occur whatever page is
// shown, so a no is ordinary here.
bool TWebChannelObject::MayNotify(bool isliToo) const
{
    const QUrl origin = m_originProvider ? m_originProvider() : QUrl();
    return m_origins.IsFull(origin) || (isliToo && m_origins.IsIsli(origin));
}

// Calling the signal through its member pointer is the emit. isliToo has to agree with what the
// script method gave to Allowed(): JSgetLanguage passes true to both, and with false here an ISLI
// page could make the call but would get no answer.
void TWebChannelObject::Notify(TNotify signal, const QString& json, bool isliToo)
{
    if (MayNotify(isliToo))
        (this->*signal)(json);
}

QString TWebChannelObject::Compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString TWebChannelObject::Compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// out is written only on success, so a failed parse leaves the caller's object as it was. Empty
// text and valid JSON that is not an object, such as an array, fail as well.
bool TWebChannelObject::ParseObject(const QString& param, QJsonObject& out)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(param.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    out = document.object();
    return true;
}

// Passes the parameter on as UTF-8 without parsing it and hands back what JsRequested returns.
// JSgetImage and JSshowLoading send that result to the page; JSrequireLogin and JSrequireMaskLayer
// ignore it.
QByteArray TWebChannelObject::Request(EJsRequestType type, const QString& param)
{
    return JsRequested(type, param.toUtf8());
}

// ---- Operations not open to scripts

void TWebChannelObject::NavToUrl(const QString& url)
{
    const QJsonObject json{{QStringLiteral("url"), url}};
    qInfo() << "TWebChannelObject::NavToUrl" << json;
    NotifyJson(&TWebChannelObject::SigNotifyJsNav, json);
}

// requested separates an answer from an event. An answer goes out through SigNotifyJSgetLoginInfo
// alone. An event sends SigNotifyLoginStatusChanged, and before it the auto-login signal unless
// the login was a manual one.
void TWebChannelObject::SendLoginInfo(bool requested)
{
    TLoginManager* login = TLoginManager::Instance();
    QJsonObject json;
    bool manual = false;
    {
        QMutexLocker lock(login->GetMutex());
        const ELoginStatus status = login->GetLoginStatus();
        const TUserInfo user = login->GetCurrentUser();
        // Only a LoginAccount state can count as manual. In the other states manual stays false,
        // so an event then sends both signals.
        if (status == LoginAccount)
            manual = login->TakeManualLogin();
        json.insert(QStringLiteral("userInfo"),
                    QJsonObject{{QStringLiteral("userName"), user.userName}, {QStringLiteral("userId"), user.userId}});
        json.insert(QStringLiteral("loginStatus"), status == LoginAccount || status == LoginAccountPen);
    }
    // Logged before the token is inserted, which keeps the token out of the log; the two steps
    // must not change places.
    qInfo() << "TWebChannelObject::SendLoginInfo" << json;
    json.insert(QStringLiteral("token"), QString::fromUtf8(THttpRequestManager::Instance()->GetToken()));
    const QString text = Compact(json);
    if (requested) {
        Notify(&TWebChannelObject::SigNotifyJSgetLoginInfo, text);
        return;
    }
    if (!manual)
        Notify(&TWebChannelObject::SigNotifyAutoLoginStatusChanged, text);
    Notify(&TWebChannelObject::SigNotifyLoginStatusChanged, text);
}

// Builds the device description from the device manager's current state. withToken adds the token
// to the returned text, while forLog, if not null, receives the object without it.
QString TWebChannelObject::LocalDeviceJson(bool withToken, QJsonObject* forLog) const
{
    QJsonObject json;
    {
        TDeviceManager* devices = TDeviceManager::Instance();
        QMutexLocker lock(devices->GetMutex());
        const EDeviceStatus status = devices->GetDeviceStatus();
        const TDeviceInfo device = *devices->GetDeviceInfo();
        // Binding gives 0, ready 1 and every other state 2.
        json.insert(QStringLiteral("deviceStatus"), status == DeviceBinding ? 0 : status == DeviceReady ? 1 : 2);
        // The page's keys do not follow the field names: brandId carries firmwareNumber, model
        // carries modelName, and name carries model.
        json.insert(QStringLiteral("deviceInfo"), QJsonObject{{QStringLiteral("deviceId"), device.GetDeviceId()},
                                                              {QStringLiteral("brandId"), device.firmwareNumber},
                                                              {QStringLiteral("brandName"), device.brandName},
                                                              {QStringLiteral("model"), device.modelName},
                                                              {QStringLiteral("name"), device.model},
                                                              {QStringLiteral("picture"), QString()}});
    }
    // Copied before the token is added, so that callers can log the object.
    if (forLog)
        *forLog = json;
    if (withToken)
        json.insert(QStringLiteral("token"), QString::fromUtf8(THttpRequestManager::Instance()->GetToken()));
    return Compact(json);
}

// Empty serverData selects the local device, sent with the token. Otherwise the description is
// built from the server's fields for m_requestedDeviceId, with deviceStatus fixed at 2 and no
// token. Missing server fields become empty strings, or 0 for status.
void TWebChannelObject::SendDeviceInfo(const QJsonObject& serverData, bool requested)
{
    QString text;
    QJsonObject logged;
    if (serverData.isEmpty()) {
        text = LocalDeviceJson(true, &logged);
    } else {
        logged.insert(QStringLiteral("deviceStatus"), 2);
        logged.insert(
            QStringLiteral("deviceInfo"),
            QJsonObject{{QStringLiteral("deviceId"), m_requestedDeviceId},
                        {QStringLiteral("brandId"), serverData.value(QStringLiteral("brandCode")).toString()},
                        {QStringLiteral("brandName"), serverData.value(QStringLiteral("brandName")).toString()},
                        {QStringLiteral("model"), serverData.value(QStringLiteral("modelName")).toString()},
                        {QStringLiteral("name"), serverData.value(QStringLiteral("modelName")).toString()},
                        {QStringLiteral("picture"), QString()},
                        {QStringLiteral("status"), serverData.value(QStringLiteral("status")).toInt()}});
        text = Compact(logged);
    }
    // logged holds no token in either branch, unlike text in the local one.
    qInfo() << "TWebChannelObject::SendDeviceInfo" << logged;
    // The content is the same for both signals; requested only decides whether the page sees a
    // reply to its question or a status event.
    Notify(requested ? &TWebChannelObject::SigNotifyJSgetDeviceInfo : &TWebChannelObject::SigNotifyDeviceStatusChanged,
           text);
}

void TWebChannelObject::SendGoodsInstall()
{
    qInfo() << "TWebChannelObject::JSgetGoodsInstall";
    QList<TLocalGoodsInfo> goods;
    // The filter accepts every item, so the list holds whatever the library reports as local
    // goods.
    TLibraryManagerNew::Instance()->QueryLocalGoodsInfo(goods, [](const TLocalGoodsInfo&) { return true; });
    QJsonArray array;
    for (const TLocalGoodsInfo& info : qAsConst(goods)) {
        const int type = info.goodsInfo.zavType;
        // Types 1 and 2 are passed on and all others are reported as 0, so a zavType of 5 reaches
        // the page as 0.
        array.append(QJsonObject{{QStringLiteral("goodsId"), info.goodsInfo.goodsId},
                                 {QStringLiteral("goodsName"), info.goodsInfo.name},
                                 {QStringLiteral("type"), type == 1 || type == 2 ? type : 0}});
    }
    qInfo() << "TWebChannelObject::JSgetGoodsInstall" << array;
    Notify(&TWebChannelObject::SigNotifyJSgetGoodsInstall, Compact(array));
}

// ---- Methods of the page scripts

QString TWebChannelObject::JSrequireLogin(const QString& param)
{
    if (!Allowed("JSrequireLogin", false))
        return QString();
    qInfo() << "TWebChannelObject::JSrequireLogin" << param;
    // The page gets no reply to this call. A later change of the login status reaches it through
    // OnLoginStatusChanged.
    Request(ERequireLogin, param);
    return QString();
}

QString TWebChannelObject::JSgetLoginInfo()
{
    if (!Allowed("JSgetLoginInfo", false))
        return QString();
    qInfo() << "TWebChannelObject::JSgetLoginInfo";
    SendLoginInfo(true);
    return QString();
}

QString TWebChannelObject::JSgetToken()
{
    if (!Allowed("JSgetToken", false))
        return QString();
    THttpRequestManager* http = THttpRequestManager::Instance();
    QJsonObject json;
    {
        // The lock covers only the reading of the token. It is released before the signal goes
        // out, so a slot that calls the HTTP manager does not meet a mutex held here.
        QMutexLocker lock(http->GetMutex());
        json.insert(QStringLiteral("token"), QString::fromUtf8(http->GetToken()));
    }
    // Here loginStatus is the number of the enum value, while SendLoginInfo sends a boolean under
    // the same key.
    json.insert(QStringLiteral("loginStatus"), static_cast<int>(TLoginManager::Instance()->GetLoginStatus()));
    // Logs the status alone, because json also holds the token.
    qInfo() << "TWebChannelObject::JSgetToken"
            << "loginStatus" << json.value(QStringLiteral("loginStatus")).toInt();
    NotifyJson(&TWebChannelObject::SigNotifyJSgetToken, json);
    return QString();
}

QString TWebChannelObject::JSsetToken(const QString& param)
{
    if (!Allowed("JSsetToken", false))
        return QString();
    // The parameter is left out of the log because it carries the token.
    qInfo() << "TWebChannelObject::JSsetToken";
    QJsonObject json;
    if (!ParseObject(param, json))
        return QString();
    const QByteArray token = json.value(QStringLiteral("token")).toString().toUtf8();
    // A missing token, one that is not a string and an empty one all end here, so a page cannot
    // clear the current token with this call.
    if (token.isEmpty())
        return QString();
    // A refused token is logged by its size only, and the current one stays in force.
    if (!IsAcceptableToken(token)) {
        qWarning() << "TWebChannelObject::JSsetToken"
                   << "refused a token of" << token.size() << "bytes";
        return QString();
    }
    THttpRequestManager* http = THttpRequestManager::Instance();
    QMutexLocker lock(http->GetMutex());
    http->SetToken(token);
    return QString();
}

QString TWebChannelObject::JsOpenQQ(const QString& param)
{
    if (!Allowed("JsOpenQQ", false))
        return QString();
    qInfo() << "TWebChannelObject::JsOpenQQ" << param;
    QJsonObject json;
    if (!ParseObject(param, json)) {
        qInfo() << "TWebChannelObject::JsOpenQQ"
                << "FromJson Fail";
        return QString();
    }
    // The number has to come as a JSON string: toString() turns a JSON number into empty text,
    // which ends the call without a message.
    const QString number = json.value(QStringLiteral("qq")).toString();
    if (number.isEmpty())
        return QString();
    // Five to twelve digits: "1234" is refused and "12345" passes. Being static, the pattern is
    // built once.
    static const QRegularExpression kNumber(QStringLiteral("^[0-9]{5,12}$"));
    if (!kNumber.match(number).hasMatch()) {
        qWarning() << "TWebChannelObject::JsOpenQQ"
                   << "illegal account number";
        return QString();
    }
    const bool installed = platform::HasSchemeHandler(QStringLiteral("tencent"));
    qInfo() << "TWebChannelObject::JsOpenQQ"
            << "QQ path" << (installed ? "tencent handler" : "");
    // Asked before anything is opened, so that the user is told by a prompt of the program instead
    // of seeing nothing happen.
    if (!installed) {
        emit TSignalBridgeManager::Instance()->PromptQQIsNotInstalled();
        return QString();
    }
    QUrl link(QStringLiteral("tencent://message/"));
    link.setQuery(QStringLiteral("uin=") + number);
    if (!platform::OpenWithDesktop(link.toString(QUrl::FullyEncoded).toStdString()))
        qWarning() << "TWebChannelObject::JsOpenQQ"
                   << "no desktop opener";
    return QString();
}

QString TWebChannelObject::JSgetGoodsInstall()
{
    if (Allowed("JSgetGoodsInstall", false))
        SendGoodsInstall();
    return QString();
}

// Reports goodsStatus 1 for goods being downloaded, 2 for goods in the local library and 0 for
// neither. The download is tested first, so goods that are being fetched again report 1 even
// though the library already has them.
QString TWebChannelObject::JScheckGoodsInstall(const QString& param)
{
    if (!Allowed("JScheckGoodsInstall", false))
        return QString();
    QJsonObject json;
    if (!ParseObject(param, json)) {
        qWarning() << "TWebChannelObject::JScheckGoodsInstall"
                   << "FromJson Fail";
        return QString();
    }
    const QString goodsId = json.value(QStringLiteral("goodsId")).toString();
    int status = 0;
    if (TGoodsDownloadProbe::IsDownloading(goodsId))
        status = 1;
    else if (TLibraryManagerNew::Instance()->IsGoodsLocal(goodsId))
        status = 2;
    const QJsonObject answer{{QStringLiteral("goodsId"), goodsId}, {QStringLiteral("goodsStatus"), status}};
    qInfo() << "TWebChannelObject::JScheckGoodsInstall" << answer;
    NotifyJson(&TWebChannelObject::SigNotifyJScheckGoodsInstall, answer);
    return QString();
}

QString TWebChannelObject::JSgetImage(const QString& param)
{
    if (!Allowed("JSgetImage", false))
        return QString();
    qInfo() << "TWebChannelObject::JSgetImage" << param;
    // The result of the request is sent unparsed. Request() returns it directly, so the signal
    // goes out before this method returns, provided the origin is still accepted.
    Notify(&TWebChannelObject::SigNotifyJSgetImage, QString::fromUtf8(Request(EGetImage, param)));
    return QString();
}

QString TWebChannelObject::JSrequireMaskLayer(const QString& param)
{
    if (!Allowed("JSrequireMaskLayer", false))
        return QString();
    qInfo() << "TWebChannelObject::JSrequireMaskLayer" << param;
    Request(ERequireMaskLayer, param);
    return QString();
}

QString TWebChannelObject::JsUpdateCartNumber()
{
    if (!Allowed("JsUpdateCartNumber", false))
        return QString();
    qInfo() << "TWebChannelObject::JsUpdateCartNumber";
    // There is no parameter to convert, so JsRequested is called directly with empty data and its
    // result is ignored.
    JsRequested(EUpdateCartNumber, QByteArray());
    return QString();
}

QString TWebChannelObject::JSgetLanguage()
{
    if (!Allowed("JSgetLanguage", true))
        return QString();
    // The page learns only "zh" or "en", not the program's full language code.
    const QJsonObject json{{QStringLiteral("language"), UiLanguage()}};
    qInfo() << "TWebChannelObject::JSgetLanguage" << json;
    Notify(&TWebChannelObject::SigNotifyJSgetLanguage, Compact(json), true);
    return QString();
}

QString TWebChannelObject::JsNav(const QString& param)
{
    if (!Allowed("JsNav", false))
        return QString();
    qInfo() << "TWebChannelObject::JsNav" << param;
    QJsonObject json;
    if (!ParseObject(param, json))
        qInfo() << "TWebChannelObject::JsNav"
                << "FromJson Fail";
    return QString();
}

QString TWebChannelObject::JsPay(const QString& html)
{
    if (!Allowed("JsPay", false))
        return QString();
    // The page may carry payment details: only its size goes to the log.
    qInfo() << "TWebChannelObject::JsPay"
            << "html of" << html.size() << "characters";
    const QString dir = TCommonApp::Instance()->GetTempDir();
    if (dir.isEmpty())
        return QString();
    // The name is fixed, so each payment page replaces the one before it.
    const QString path = dir + QDir::separator() + QStringLiteral("pay.html");
    // The loader runs only after a successful write; otherwise the view could show the page of an
    // earlier payment.
    if (!platform::WriteFileAtomically(path, html.toUtf8())) {
        qWarning() << "TWebChannelObject::JsPay"
                   << "pay page not written" << path;
        return QString();
    }
    // The loader is optional: without it the file is still written, but nothing displays it.
    if (m_payLoader)
        m_payLoader(QUrl::fromLocalFile(path));
    else
        qWarning() << "TWebChannelObject::JsPay"
                   << "no view to show the pay page";
    return QString();
}

// Starts no download itself: it turns the goods id into a download link and emits it through
// GoToUrl. Progress comes back to the page through OnSendDownloadStatusToJs.
QString TWebChannelObject::JsGoodsDown(const QString& param)
{
    if (!Allowed("JsGoodsDown", false))
        return QString();
    qInfo() << "TWebChannelObject::JsGoodsDown" << param;
    QJsonObject json;
    if (!ParseObject(param, json)) {
        qInfo() << "TWebChannelObject::JsGoodsDown"
                << "FromJson Fail";
        return QString();
    }
    const QString goodsId = json.value(QStringLiteral("goodsId")).toString();
    // Covers a missing goodsId and one that is not a string too, since toString() gives empty text
    // for both.
    if (goodsId.isEmpty()) {
        qInfo() << "TWebChannelObject::JsGoodsDown"
                << "goodsId isEmpty";
        return QString();
    }
    const QString link = TAccountRequest::WithQuery(QStringLiteral("tavelo://download"),
                                                    {{QStringLiteral("goodsId"), goodsId}});
    emit TSignalBridgeManager::Instance()->GoToUrl(QUrl(link, QUrl::StrictMode));
    return QString();
}

QString TWebChannelObject::JsnavToZavGoodsDetail(const QString& param)
{
    if (!Allowed("JsnavToZavGoodsDetail", true))
        return QString();
    qInfo() << "TWebChannelObject::JsnavToZavGoodsDetail" << param;
    // The parameter is an array of goods ids, which ParseObject would refuse, so it is parsed
    // here.
    const QJsonDocument document = QJsonDocument::fromJson(param.toUtf8());
    if (!document.isArray()) {
        qInfo() << "TWebChannelObject::JsnavToZavGoodsDetail"
                << "FromJson Fail";
        return QString();
    }
    QStringList ids;
    // Entries that are not strings or are empty are skipped without failing the call: ["a", "", 7,
    // "b"] gives a and b. The signal is emitted only if at least one id is left.
    for (const QJsonValue& value : document.array()) {
        if (value.isString() && !value.toString().isEmpty())
            ids.append(value.toString());
    }
    if (ids.isEmpty())
        qInfo() << "TWebChannelObject::JsnavToZavGoodsDetail"
                << "lstGoodsId isEmpty";
    else
        emit TSignalBridgeManager::Instance()->IsliPageBuyBtnClicked(ids);
    return QString();
}

QString TWebChannelObject::JSshowLoading(const QString& param)
{
    if (!Allowed("JSshowLoading", false))
        return QString();
    qInfo() << "TWebChannelObject::JSshowLoading" << param;
    // Works like JSgetImage: whatever the request returns is sent back to the page as it is.
    Notify(&TWebChannelObject::SigNotifyJSshowLoading, QString::fromUtf8(Request(EShowLoading, param)));
    return QString();
}

QString TWebChannelObject::JSresetPassword(const QString& param)
{
    if (!Allowed("JSresetPassword", false))
        return QString();
    // The parameter is not logged, because it can contain a password.
    qInfo() << "TWebChannelObject::JSresetPassword";
    QJsonObject json;
    if (!ParseObject(param, json))
        return QString();
    // The menu bar does not use the password: it is not passed on.
    emit TSignalBridgeManager::Instance()->PasswordReset(json.value(QStringLiteral("userName")).toString(), QString());
    return QString();
}

QString TWebChannelObject::JSresetPortrait()
{
    if (!Allowed("JSresetPortrait", false))
        return QString();
    qInfo() << "TWebChannelObject::JSresetPortrait";
    emit TSignalBridgeManager::Instance()->PortraitReset();
    return QString();
}

QString TWebChannelObject::JSgetCustomVersion()
{
    if (!Allowed("JSgetCustomVersion", true))
        return QString();
    const QJsonObject json{{QStringLiteral("customVersion"), TCommonApp::Instance()->GetCustomVersion()}};
    qInfo() << "TWebChannelObject::JSgetCustomVersion" << json;
    Notify(&TWebChannelObject::SigNotifyJSgetCustomVersion, Compact(json), true);
    return QString();
}

QString TWebChannelObject::JSgetSkin()
{
    if (!Allowed("JSgetSkin", true))
        return QString();
    const QJsonObject json{{QStringLiteral("skin"), TCommonApp::Instance()->GetSkin()}};
    qInfo() << "TWebChannelObject::JSgetSkin" << json;
    Notify(&TWebChannelObject::SigNotifyJSgetSkin, Compact(json), true);
    return QString();
}

QString TWebChannelObject::JSOpenUrlInSysBrowser(const QString& param)
{
    if (!Allowed("JSOpenUrlInSysBrowser", false))
        return QString();
    qInfo() << "TWebChannelObject::JSOpenUrlInSysBrowser" << param;
    QJsonObject json;
    if (!ParseObject(param, json))
        return QString();
    const QString url = json.value(QStringLiteral("url")).toString();
    emit TSignalBridgeManager::Instance()->GoToUrl(
        QUrl(QStringLiteral("tavelo://sysbrowser?url=") + url, QUrl::TolerantMode));
    return QString();
}

QString TWebChannelObject::JSGetErrorMsg(const QString& type, const QString& code)
{
    if (!Allowed("JSGetErrorMsg", false))
        return QString();
    // A listed page gets its text directly as the return value, with no signal; a refused one gets
    // an empty string.
    return TNetworkErrorHelper::Instance()->GetErrorMessage(type, code);
}

// ---- Handlers

void TWebChannelObject::OnLoginStatusChanged(ELoginStatus status)
{
    // The argument serves only as a filter. SendLoginInfo reads the status again under the lock,
    // so the page gets the state at the time of sending. Passing false marks it as an event, not
    // as the reply to JSgetLoginInfo.
    if (status != LoginUnused)
        SendLoginInfo(false);
}

void TWebChannelObject::OnDeviceStatusChanged(EDeviceStatus status)
{
    // Other states, binding among them, are not announced here. As with the login, the argument
    // only filters, and LocalDeviceJson reads the current status itself.
    if (status == DeviceDisconnected || status == DeviceReady)
        Notify(&TWebChannelObject::SigNotifyDeviceStatusChanged, LocalDeviceJson(true, nullptr));
}

void TWebChannelObject::OnIsliCodeHasDigitalGoods(const QStringList& lstGoodsId)
{
    QJsonArray ids;
    for (const QString& id : lstGoodsId) {
        // Empty ids are dropped, and if none is left the page is not told at all.
        if (!id.isEmpty())
            ids.append(id);
    }
    if (!ids.isEmpty())
        Notify(&TWebChannelObject::SigNotifyJsgetZavGoodsByZavCode, Compact(ids), true);
}

void TWebChannelObject::OnPaySuccess()
{
    qInfo() << "TWebChannelObject::OnPaySuccess";
    // This signal carries no JSON and does not fit Notify(), so the origin is checked here.
    if (MayNotify(false))
        emit SigNotifyPayFinished();
}

void TWebChannelObject::OnLocalDataUpdate()
{
    // A library update is announced as a device status event, with the same signal and content as
    // in OnDeviceStatusChanged.
    Notify(&TWebChannelObject::SigNotifyDeviceStatusChanged, LocalDeviceJson(true, nullptr));
}

void TWebChannelObject::OnSendDownloadStatusToJs(const QString& goodsId, int status)
{
    // The status is passed on as received; its values are not interpreted here.
    NotifyJson(&TWebChannelObject::SigNotifyJsGoodsDown,
               QJsonObject{{QStringLiteral("goodsId"), goodsId}, {QStringLiteral("status"), status}});
}

void TWebChannelObject::OnGetGoodsInstall()
{
    // SendGoodsInstall checks the origin again when it sends. Testing it here first spares the
    // library query when the page could not receive the result.
    if (MayNotify(false))
        SendGoodsInstall();
}

void TWebChannelObject::OnLocalGoodsDeleted(const QString& goodsId)
{
    qInfo() << "TWebChannelObject::OnLocalGoodsDeleted" << goodsId;
    // Uses the signal that also answers JScheckGoodsInstall, with the status 0 for goods that are
    // not present, so a page can treat a deletion like a fresh answer. An empty id is logged and
    // not sent.
    if (!goodsId.isEmpty())
        NotifyJson(&TWebChannelObject::SigNotifyJScheckGoodsInstall,
                   QJsonObject{{QStringLiteral("goodsId"), goodsId}, {QStringLiteral("goodsStatus"), 0}});
}
