#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

// Process-wide store of where things live and what is configured: the program folder, the data
// folders under "<application data>/Tavelo", the ini files (opened afresh for every call, UTF-8),
// the server base addresses with every service address built on them, remembered mappings in
// map.db, line-list files, and the run-time values set during start-up and login.
// Folder and file getters answer an empty text when the folder or file is missing and cannot be
// made. Every member may be called from any thread; run-time values are guarded by one lock and
// handed out as copies.
class TCommonApp : public QObject
{
    Q_OBJECT
public:
    static TCommonApp* Instance();

    // Folders
    QString GetAppDir() const;
    QString GetResourcesDir() const;
    QString GetTranslationsDir() const;
    QString GetAppSubDir(const QString& name) const;
    QString GetAppDataDir() const;
    QString GetAppDataSubDir(const QString& name) const;
    QString GetConfigDir() const;
    QString GetCrashDir() const;
    QString GetDBDir() const;
    QString GetDeviceDir() const;
    QString GetDefaultDownloadDir() const;
    QString GetLogDir() const;
    QString GetTempDir() const;
    QString GetThumbnailDir() const;
    QString GetUsersDir() const;
    QString GetOldAppDataDir() const;
    QString GetUserDir() const;
    QString GetInstanceDir(const QString& name = QString()) const;

    // Files
    QString GetConfigFile(const QString& name) const;
    // server.ini's source beside the program, and the copy of it that a missing server.ini gets
    // (whole or not at all; touches only files, any thread may call it).
    QString GetServerDefaultsFile() const;
    static void CopyServerDefaults(const QString& source, const QString& path);
    QString GetAppIniFile() const;
    QString GetServerIniFile() const;
    QString GetHotAreaIniFile() const;
    QString GetInstanceIniFile() const;
    QString GetMapDbFile() const;
    QString GetUserIniFile() const;
    QString GetDownloadingListFile(const QString& prefix) const;

    // Preferences in app.ini; setters write at once.
    int GetAutoShowLogin() const;
    void SetAutoShowLogin(int value);
    int GetConcurrentDownload() const;
    void SetConcurrentDownload(int value);
    int GetDownloadMaxRetry() const;
    QString GetDownloadDir() const;
    void SetDownloadDir(const QString& dir);
    QStringList GetDownloadHistoryDir() const;
    void SetDownloadHistoryDir(const QStringList& dirs);
    void InitLanguages(const QString& uiLanguageCode);
    int GetLanguage(QList<QPair<QString, QString>>& table, QString& uiLanguageCode);
    void SetLanguage(int index);

    // Servers (server.ini). A base address that is empty or not an absolute http(s) address is
    // logged once per key; nothing is sent to it (THttpRequestManager, TAppMonitor).
    QString GetServerUrl(const QString& serverKey) const;
    // Why the base address of a key cannot be used, in words for the user ("no server address is
    // configured in server.ini"); empty when it is an absolute http(s) address.
    QString ServerAddressProblem(const QString& serverKey) const;
    // An absolute http(s) URL with a host: the only kind of address a request goes to.
    static bool IsAbsoluteWebAddress(const QUrl& url);
    QString GetTaveloServer() const;
    QString GetOpenServer() const;
    QString GetHomeServer() const;
    QString GetHomePage() const;
    QString GetIsliServer() const;
    QString GetMonServer() const;
    QString GetFeedbackServer() const;
    QString GetSid() const;
    // The identifier sent with ticket requests to the open server.
    QString GetSystemId() const;
    // The PEM file (mode 0600) of the key that signs ticket requests; relative to the Config folder.
    QString GetSignKeyFile() const;
    // A PEM file of certificate authorities trusted for the maker's services besides the platform's.
    QString GetCaFile() const;
    // The server that may receive the preview credentials (https only), and the file (mode 0600,
    // relative to the Config folder) that holds them as "user=" and "password=" lines.
    QString GetPreviewAuthServer() const;
    QString GetPreviewAuthFile() const;
    // A value of server.ini's [config] group, empty when unset.
    QString ServerConfig(const QString& name) const;

    // Service addresses: base address + path.
    QString GetDataCollectionUrl() const;
    QString GetGoodsDownloadUrl() const;
    QString GetShopCartCountUrl() const;
    QString GetGoodsDetailUrl() const;
    QString GetGoodsUrl() const;
    QString GetGoodsInfoUrl() const;
    QString GetGoodsRecordUrl() const;
    QString GetShopListUrl() const;
    QString GetUserInfoUrl() const;
    QString GetUserNameUrl() const;
    QString GetGoodsFindUrl() const;
    QString GetClientGoodsUrl() const;
    QString GetLoginUrl() const;
    QString GetGoodsExistUrl() const;
    QString GetSuffixSearchUrl() const;
    QString GetOfflineRecordUrl() const;
    QString GetDeviceModelUrl() const;
    QString GetRelationsCheckUrl() const;
    QString GetBindDeviceUrl() const;
    QString GetMyDevicesUrl() const;
    QString GetBrandInfoUrl() const;
    QString GetBrandsUrl() const;
    QString GetDeviceNormalStatusUrl() const;
    QString GetDevicesUrl() const;
    QString GetDeviceLossStatusUrl() const;
    QString GetRelationsUnbindUrl() const;
    QString GetUserRelationsUrl() const;
    QString GetModelNameUrl() const;
    QString GetTicketUrl() const;
    QString GetResourceDownloadUrl() const;
    QString GetDeviceModifyUrl() const;
    QString GetForgetPasswordPage() const;
    QString GetRegisterPage() const;
    QString GetGoodsListPage() const;
    QString GetGoodsDetailPage() const;
    QString GetGoodsSearchPage() const;
    QString GetShopSearchPage() const;
    QString GetShopIndexPage() const;
    QString GetShopListPage() const;
    QString GetShopCartPage() const;
    QString GetUserMessagePage() const;
    QString GetUserOrderPage() const;
    QString GetUserCenterPage() const;

    // Mappings in map.db
    QString GetMapValue(const QString& group, const QString& key) const;
    void SetMapValue(const QString& group, const QString& key, const QString& value);
    QString GetGoodsIdByUuid(const QString& uuid) const;
    void SetGoodsIdByUuid(const QString& uuid, const QString& goodsId);
    QString GetDefaultPlayFilePath(const QString& prefix) const;
    void SetDefaultPlayFilePath(const QString& prefix, const QString& path);

    // Line-list files in the DB folder: UTF-8 lines ended by CR LF. A name that is empty or
    // holds a path or wildcard character is refused.
    bool AppendDbListLine(const QString& fileName, const QString& line);
    bool ReadDbList(const QString& fileName, QStringList& lines) const;
    bool WriteDbList(const QString& fileName, const QStringList& lines);
    bool RemoveDbListLine(const QString& fileName, const QString& line);

    // Run-time values
    QString GetInstanceName() const;
    void SetInstanceName(const QString& name);
    QString GetLastInstanceName() const;
    void SetLastInstanceName(const QString& name);
    QUrl GetStartUrl() const;
    void SetStartUrl(const QUrl& url);
    QString GetCustomVersion() const;
    void SetCustomVersion(const QString& version);
    QString GetSkin() const;
    void SetSkin(const QString& skin);
    QString GetSoftwareUpdateInstallPath() const;
    void SetSoftwareUpdateInstallPath(const QString& path);
    // The MD5 the installer was verified against when it was downloaded; checked again before it starts.
    QString GetSoftwareUpdateInstallMd5() const;
    void SetSoftwareUpdateInstallMd5(const QString& md5);
    int GetFontPixelSize() const;
    void SetFontPixelSize(int size);
    QString GetCurrentUser() const;
    void SetCurrentUser(const QString& user);
    // Set at start-up when the embedded web engine cannot run (the user is root and the engine's
    // sandbox switch is not given): the reason in words; no web view is made then.
    QString GetWebEngineRefusal() const;
    void SetWebEngineRefusal(const QString& reason);

    // Cookies reported by the web-shop view. AddCookie takes the lock itself; callers that
    // hold GetMutex() around it are still fine, the lock being recursive.
    QRecursiveMutex* GetMutex() { return &m_mutex; }
    void AddCookie(const QNetworkCookie& cookie);
    QList<QNetworkCookie> GetCookies() const;

    // Utilities
    static QString FormatFileSize(qint64 bytes);
    static int CalcPageCount(int total, int pageSize);

private:
    TCommonApp() = default;

    QString DataSubDir(const QString& name) const;
    QString ServiceUrl(const QString& serverKey, const char* path) const;
    QVariant ReadIni(const QString& file, const QString& key, const QVariant& defaultValue) const;
    void WriteIni(const QString& file, const QString& key, const QVariant& value);
    QString DbListPath(const QString& fileName) const;

    mutable QRecursiveMutex m_mutex;
    mutable QStringList m_reportedServerKeys;
    QString m_webEngineRefusal;
    QString m_lastInstanceName;
    QString m_instanceName;
    QList<QNetworkCookie> m_cookies;
    QUrl m_startUrl;
    QList<QPair<QString, QString>> m_languages;
    QString m_uiLanguageCode;
    int m_fontPixelSize = 14;
    QString m_currentUser;
    QString m_customVersion;
    QString m_skin;
    QString m_softwareUpdateInstallPath;
    QString m_softwareUpdateInstallMd5;
};

// Grid layout of item views (unsigned arithmetic). Modes: 0 to 3 spread the rest over the items,
// 4 also before the first item, 5 only between items; 1 and 3 also give an offset.
struct TGridLayoutRequest {
    unsigned length = 0;
    unsigned itemSize = 0;
    unsigned minSpacing = 0;
    int mode = 0;
};

struct TGridLayoutResult {
    unsigned offset = 0;
    unsigned count = 0;
    unsigned spacing = 0;
};

unsigned CalcGridSpacing(int mode, unsigned length, unsigned itemSize, unsigned count);
// Leaves the result untouched when not even one item fits.
void CalcGridLayout(const TGridLayoutRequest& request, TGridLayoutResult& result);
