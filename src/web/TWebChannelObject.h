/*
 * Carries calls from page script into the program and sends results back as signals with JSON
 * text, since a server query finishes after its invokable has returned. For a list query a fresh
 * QObject stands for the call: it keys a TBridgeRequestChain and is the requester of its HTTP
 * requests. OnRequestFinished picks a handler by URL, the handler stores its result, and
 * AdvanceChain sends the next id until EndChain signals the collected array. Single-device queries
 * and status changes use the bridge itself as requester. A chain must be in its map before its
 * first request, because answers are matched there.
 */
#pragma once

#include "device/EDeviceStatus.h"
#include "library/ELoginStatus.h"
#include "web/EJsRequestType.h"
#include "web/TBridgeRequestChain.h"
#include "web/TTrustedOrigins.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// The script bridge "jsAccessObject" of the web shop. Pages call its invokable methods and
// hear its signals through the web channel. Every call asks the origin provider where the
// caller's document comes from: only trusted origins are answered (a few calls also for ISLI
// origins); any other caller gets "" ("[]") and one log line. Handlers and helpers are not
// slots, so the channel does not publish them. GUI thread only.
class TWebChannelObject : public QObject
{
    Q_OBJECT
public:
    using TOriginProvider = std::function<QUrl()>;
    // Loads a local payment page in this object's own view.
    using TPayLoader = std::function<void(const QUrl&)>;

    explicit TWebChannelObject(QObject* parent = nullptr);
    ~TWebChannelObject() override;

    void SetOrigins(const TTrustedOrigins& origins) { m_origins = origins; }
    void SetOriginProvider(TOriginProvider provider) { m_originProvider = std::move(provider); }
    void SetPayLoader(TPayLoader loader) { m_payLoader = std::move(loader); }

    void NavToUrl(const QString& url);
    void SendLoginInfo(bool requested);
    void SendDeviceInfo(const QJsonObject& serverData, bool requested);
    // Tells whether an HTTP answer belongs to this bridge: the requester is the bridge itself or
    // the key of a running chain.
    bool IsOwnRequester(QObject* requester) const;

    Q_INVOKABLE QString JSrequireLogin(const QString& param);
    Q_INVOKABLE QString JSgetLoginInfo();
    Q_INVOKABLE QString JSgetToken();
    Q_INVOKABLE QString JSsetToken(const QString& param);
    // Returns "[]" at once in all cases; the real list follows in SigNotifyJSgetMyDeviceInfo once
    // the chain has ended.
    Q_INVOKABLE QString JSgetMyDeviceInfo();
    Q_INVOKABLE QString JSgetBrandInfo(const QString& param);
    Q_INVOKABLE QString JSgetDeviceInfo(const QString& param);
    // A deviceStatus of 0 reports the pen lost and 1 sets it back to normal; other numbers are
    // refused.
    Q_INVOKABLE QString JSchangeDeviceLossStatus(const QString& param);
    Q_INVOKABLE QString JsOpenQQ(const QString& param);
    Q_INVOKABLE QString JSgetGoodsInstall();
    Q_INVOKABLE QString JScheckGoodsInstall(const QString& param);
    Q_INVOKABLE QString JSgetImage(const QString& param);
    Q_INVOKABLE QString JSrequireMaskLayer(const QString& param);
    Q_INVOKABLE QString JsUpdateCartNumber();
    Q_INVOKABLE QString JSgetLanguage();
    Q_INVOKABLE QString JsNav(const QString& param);
    Q_INVOKABLE QString JsPay(const QString& html);
    Q_INVOKABLE QString JsGoodsDown(const QString& param);
    Q_INVOKABLE QString JsnavToZavGoodsDetail(const QString& param);
    Q_INVOKABLE QString JSshowLoading(const QString& param);
    Q_INVOKABLE QString JSresetPassword(const QString& param);
    Q_INVOKABLE QString JSresetPortrait();
    Q_INVOKABLE QString JSgetCustomVersion();
    Q_INVOKABLE QString JSgetSkin();
    Q_INVOKABLE QString JSOpenUrlInSysBrowser(const QString& param);
    Q_INVOKABLE QString JSGetErrorMsg(const QString& type, const QString& code);

signals:
    void SigNotifyJSgetLoginInfo(QString json);
    void SigNotifyLoginStatusChanged(QString json);
    void SigNotifyAutoLoginStatusChanged(QString json);
    void SigNotifyJSgetToken(QString json);
    void SigNotifyJSgetMyDeviceInfo(QString json);
    void SigNotifyJSgetBrandInfo(QString json);
    void SigNotifyJSgetDeviceInfo(QString json);
    void SigNotifyDeviceStatusChanged(QString json);
    // OnStatusAnswer sends this with the status the server has accepted, for example
    // {"deviceStatus":0} after a loss report.
    void SigNotifyJSchangeDeviceLossStatus(QString json);
    void SigNotifyJSgetGoodsInstall(QString json);
    void SigNotifyJScheckGoodsInstall(QString json);
    void SigNotifyJSgetImage(QString json);
    void SigNotifyJSgetLanguage(QString json);
    void SigNotifyJSgetCustomVersion(QString json);
    void SigNotifyJSgetSkin(QString json);
    void SigNotifyPayFinished();
    void SigNotifyJsGoodsDown(QString json);
    void SigNotifyJsNav(QString json);
    void SigNotifyJsSearch(QString text);
    void SigNotifyJsgetZavGoodsByZavCode(QString json);
    void SigNotifyJSshowLoading(QString json);
    // The emit returns what the connected slot returns, so an answer needs a direct connection;
    // without a slot the result is an empty QByteArray.
    QByteArray JsRequested(EJsRequestType type, QByteArray param);

private:
    using TChainMap = QMap<QObject*, TBridgeRequestChain>;
    using TNotify = void (TWebChannelObject::*)(QString);
    using TUrlOf = QString (*)(const QString& id);

    // These handlers are unknown to the meta-object system, so they must be connected by member
    // pointer; the string-based SLOT() form would fail at run time.
    void OnLoginStatusChanged(ELoginStatus status);
    void OnDeviceStatusChanged(EDeviceStatus status);
    void OnIsliCodeHasDigitalGoods(const QStringList& lstGoodsId);
    void OnRequestFinished(QObject* requester, const QString& url, QNetworkReply::NetworkError error,
                           const QString& errorString, int statusCode, const QByteArray& data);
    void OnPaySuccess();
    void OnLocalDataUpdate();
    void OnSendDownloadStatusToJs(const QString& goodsId, int status);
    void OnGetGoodsInstall();
    void OnLocalGoodsDeleted(const QString& goodsId);

    // The gate: whether the calling document may use the method.
    bool Allowed(const char* method, bool isliToo) const;
    bool MayNotify(bool isliToo) const;
    void Notify(TNotify signal, const QString& json, bool isliToo = false);
    // Leaves isliToo at its default of false; call Notify directly to pass true.
    void NotifyJson(TNotify signal, const QJsonObject& object) { Notify(signal, Compact(object)); }
    static QString Compact(const QJsonObject& object);
    static QString Compact(const QJsonArray& array);
    static bool ParseObject(const QString& param, QJsonObject& out);
    QString LocalDeviceJson(bool withToken, QJsonObject* forLog) const;
    void SendGoodsInstall();
    QByteArray Request(EJsRequestType type, const QString& param);

    // Server queries.
    static QString DeviceUrlOf(const QString& id);
    static QString BrandUrlOf(const QString& id);
    static bool IsBadSegment(const QString& id);
    static bool ParseAnswer(const QByteArray& body, QJsonObject& data, QString& resultMsg);
    // A false result means that no answer will follow, so a chain has to move on or end by itself.
    bool Send(QObject* requester, const QString& url);
    // urlOf and notify are what distinguish a device chain from a brand chain here; pass the same
    // pair for the whole life of a chain.
    void AdvanceChain(TChainMap& chains, QObject* requester, TUrlOf urlOf, TNotify notify, const char* step);
    void EndChain(TChainMap& chains, QObject* requester, TNotify notify);
    void OnStatusAnswer(const QByteArray& body, int deviceStatus);
    void OnBrandAnswer(QObject* requester, const QByteArray& body);
    void OnBoundDevicesAnswer(QObject* requester, const QByteArray& body);
    void OnDeviceAnswer(QObject* requester, const QByteArray& body);

    // Filled in two stages: JSgetMyDeviceInfo inserts a chain without ids, and
    // OnBoundDevicesAnswer adds them from the server's list.
    TChainMap m_deviceChains;
    // Set by JSgetDeviceInfo before it sends; there is one slot, so a later call replaces the id
    // of an earlier one.
    QString m_requestedDeviceId;
    // Unlike the device chains, these have their full id list from the start, taken from the
    // page's parameter.
    TChainMap m_brandChains;
    TTrustedOrigins m_origins;
    TOriginProvider m_originProvider;
    TPayLoader m_payLoader;
};
