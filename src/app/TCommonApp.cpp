/*
 * Turns folder, file, preference and server requests into paths, ini reads and URLs, and holds a
 * few values in memory for the run. File getters rest on folder getters, which rest on
 * GetAppDataDir, so a root that cannot be made travels upward as an empty text; ReadIni then
 * answers the default and WriteIni logs and gives up. Service addresses join a base address read
 * from server.ini with a fixed path. The in-memory values share m_mutex, which is released before
 * ini files are written. InitLanguages has to fill the language table before GetLanguage or
 * SetLanguage can do useful work. Two free functions at the end compute item grids.
 */
#include "app/TCommonApp.h"

#include "platform/Paths.h"
#include "platform/qt/AtomicFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>

namespace {

const QString kSeparator = QStringLiteral("/");
// The two group names are the first part of keys stored in map.db. Changing one leaves the entries
// already saved under the old name unreachable.
const QString kPlayGroup = QStringLiteral("prefixdefaultplay");
const QString kUuidGroup = QStringLiteral("uuidgoodsid");
// Written after each list line and used again to split the file on reading, so both sides have to
// keep the same ending.
const QString kLineEnd = QStringLiteral("\r\n");

// A name that stays one entry inside its folder: no separator, wildcard or drive character,
// and not "." or "..", so a stored or received name cannot reach outside the folder.
bool IsPlainName(const QString& name)
{
    // Built once and shared by later calls. The name is judged character by character: "a/b" and
    // "C:" are refused, while "a..b" passes because only the exact names "." and ".." are special.
    static const QString refused = QStringLiteral("\\/:*?\"<>|");
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar ch : name) {
        // The zero character is tested apart from the list, since it could end the name early when
        // the path reaches a C interface of the platform.
        if (ch.unicode() == 0 || refused.contains(ch))
            return false;
    }
    return true;
}

bool MakeDir(const QString& path)
{
    // mkpath also succeeds when the folder is already there, so getters can call this each time.
    // The second test confirms that the path really is a folder before it is handed out.
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

// Folders of the older client were written with backslashes; one spelling per folder.
QString NormalizedDir(const QString& dir)
{
    // Both steps are needed to compare folders as text: "C:\Films\" becomes "C:/Films/" and then
    // "C:/Films", the same text that "C:/Films" itself gives.
    QString path = dir;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(path);
}

QString MapKey(const QString& group, const QString& key)
{
    // QSettings takes the part before the slash as the section, so group "uuidgoodsid" and key "7"
    // are stored as key 7 under [uuidgoodsid]. An empty group leaves the key as given.
    return group.isEmpty() ? key : group + kSeparator + key;
}

} // namespace

TCommonApp* TCommonApp::Instance()
{
    // Built on the first call, which C++11 makes safe when several threads arrive together. The
    // object belongs to the function, so callers must not delete the pointer.
    static TCommonApp instance;
    return &instance;
}

// ---- Folders

QString TCommonApp::GetAppDir() const
{
    // Tests run from build/tests/bin and point this at a folder holding their own default.config.
    const QString overridden = qEnvironmentVariable("TAVELO_TEST_PROGRAM_DIR");
    if (!overridden.isEmpty())
        return overridden;
    return QString::fromStdString(platform::ProgramDir());
}

QString TCommonApp::GetResourcesDir() const
{
    return GetAppSubDir(QStringLiteral("resources"));
}
QString TCommonApp::GetTranslationsDir() const
{
    return GetAppSubDir(QStringLiteral("translations"));
}

QString TCommonApp::GetAppSubDir(const QString& name) const
{
    // Unlike the data folders, a folder beside the program is looked up and not created; a missing
    // one gives an empty text.
    const QString appDir = GetAppDir();
    if (appDir.isEmpty())
        return QString();
    const QString path = appDir + kSeparator + name;
    return QFileInfo(path).isDir() ? path : QString();
}

QString TCommonApp::GetAppDataDir() const
{
    const QString base = QString::fromStdString(platform::AppDataDir());
    if (base.isEmpty())
        return QString();
    // The root of the data folders, created on demand. DataSubDir calls this for each request, so
    // a root removed during the run is made again at the next call.
    const QString root = base + QStringLiteral("/Tavelo");
    return MakeDir(root) ? root : QString();
}

QString TCommonApp::GetAppDataSubDir(const QString& name) const
{
    return DataSubDir(name);
}

QString TCommonApp::DataSubDir(const QString& name) const
{
    const QString root = GetAppDataDir();
    if (root.isEmpty())
        return QString();
    // Creates the folder as a side effect of asking for its path. The name is appended unchecked,
    // so names from outside have to be tested with IsPlainName first, as GetUserDir does.
    const QString path = root + kSeparator + name;
    return MakeDir(path) ? path : QString();
}

QString TCommonApp::GetConfigDir() const
{
    return DataSubDir(QStringLiteral("Config"));
}
QString TCommonApp::GetCrashDir() const
{
    return DataSubDir(QStringLiteral("Crash"));
}
QString TCommonApp::GetDBDir() const
{
    return DataSubDir(QStringLiteral("DB"));
}
QString TCommonApp::GetDeviceDir() const
{
    return DataSubDir(QStringLiteral("Device"));
}
QString TCommonApp::GetDefaultDownloadDir() const
{
    return DataSubDir(QStringLiteral("Download"));
}
QString TCommonApp::GetLogDir() const
{
    return DataSubDir(QStringLiteral("Log"));
}
QString TCommonApp::GetTempDir() const
{
    return DataSubDir(QStringLiteral("Temp"));
}
QString TCommonApp::GetThumbnailDir() const
{
    return DataSubDir(QStringLiteral("Thumbnail"));
}
QString TCommonApp::GetUsersDir() const
{
    return DataSubDir(QStringLiteral("Users"));
}

QString TCommonApp::GetOldAppDataDir() const
{
    const QString base = QString::fromStdString(platform::AppDataDir());
    if (base.isEmpty())
        return QString();
    // Only looked for, not made: its presence tells GetDownloadHistoryDir that there are old
    // settings to read.
    const QString path = base + QStringLiteral("/Tavelo Suite");
    return QFileInfo(path).isDir() ? path : QString();
}

QString TCommonApp::GetUserDir() const
{
    // Answers the folder of the current user below Users, created when missing. With no user set
    // it answers the Users folder itself, so a caller that needs a personal folder has to check
    // the user first, as GetUserIniFile does.
    const QString users = GetUsersDir();
    const QString user = GetCurrentUser();
    if (users.isEmpty() || user.isEmpty())
        return users;
    if (!IsPlainName(user)) {
        qWarning() << "TCommonApp::GetUserDir"
                   << "refused user name" << user;
        return QString();
    }
    const QString path = users + kSeparator + user;
    // The result of mkdir is not used because it is also false when the folder already exists; the
    // isDir test on the next line decides.
    QDir().mkdir(path);
    return QFileInfo(path).isDir() ? path : QString();
}

QString TCommonApp::GetInstanceDir(const QString& name) const
{
    // An empty argument stands for the name stored by SetInstanceName. The folder is looked for
    // inside Crash and is not created here.
    const QString instance = name.isEmpty() ? GetInstanceName() : name;
    // Without a plain name the answer would be the Crash folder itself or a folder outside it.
    if (!IsPlainName(instance))
        return QString();
    const QString crash = GetCrashDir();
    if (crash.isEmpty())
        return QString();
    const QString path = crash + kSeparator + instance;
    return QFileInfo(path).isDir() ? path : QString();
}

// ---- Files

QString TCommonApp::GetConfigFile(const QString& name) const
{
    // Answers a path only for a file that exists at the end of the call, creating it when it is
    // missing. The final check covers both ways of creating it, so a failed copy or a failed open
    // gives an empty text.
    const QString dir = GetConfigDir();
    if (dir.isEmpty() || name.isEmpty())
        return QString();
    const QString path = dir + kSeparator + name;
    if (!QFileInfo::exists(path)) {
        // server.ini must start with the addresses from default.config; an empty file would count
        // as present from then on and the copy would not be made again.
        if (name == QLatin1String("server.ini")) {
            CopyServerDefaults(GetServerDefaultsFile(), path);
        } else {
            QFile file(path);
            // Append keeps the file from being truncated, so settings written by someone else
            // between the existence check and this open survive.
            file.open(QIODevice::WriteOnly | QIODevice::Append);
        }
    }
    return QFileInfo::exists(path) ? path : QString();
}

QString TCommonApp::GetServerDefaultsFile() const
{
    return GetAppDir() + QStringLiteral("/default.config");
}

void TCommonApp::CopyServerDefaults(const QString& source, const QString& path)
{
    // Another copy may land first: both are whole and alike, and the later one is refused.
    if (!QFileInfo::exists(path))
        QFile::copy(source, path);
}

QString TCommonApp::GetAppIniFile() const
{
    return GetConfigFile(QStringLiteral("app.ini"));
}
QString TCommonApp::GetServerIniFile() const
{
    return GetConfigFile(QStringLiteral("server.ini"));
}
QString TCommonApp::GetHotAreaIniFile() const
{
    return GetConfigFile(QStringLiteral("hotarea.ini"));
}
QString TCommonApp::GetInstanceIniFile() const
{
    return GetConfigFile(QStringLiteral("instance.ini"));
}

QString TCommonApp::GetMapDbFile() const
{
    const QString db = GetDBDir();
    // Despite its suffix the file is in ini format, read and written through ReadIni and WriteIni.
    // It is not created here; the first SetMapValue brings it into being.
    return db.isEmpty() ? QString() : db + QStringLiteral("/map.db");
}

QString TCommonApp::GetUserIniFile() const
{
    // Without this test GetUserDir would answer the Users folder, and user.ini would land there,
    // shared by everyone.
    if (GetCurrentUser().isEmpty())
        return QString();
    const QString dir = GetUserDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/user.ini");
}

QString TCommonApp::GetDownloadingListFile(const QString& prefix) const
{
    return prefix + QStringLiteral(".downloading.list");
}

QVariant TCommonApp::ReadIni(const QString& file, const QString& key, const QVariant& defaultValue) const
{
    // An empty path means that the file getter failed, so the caller's default is used as if the
    // key were unset.
    if (file.isEmpty())
        return defaultValue;
    QSettings settings(file, QSettings::IniFormat);
    // The codec has to be set before the first value is read, or text outside ASCII could be
    // decoded wrongly. WriteIni sets the same codec, so both sides agree.
    settings.setIniCodec("UTF-8");
    return settings.value(key, defaultValue);
}

void TCommonApp::WriteIni(const QString& file, const QString& key, const QVariant& value)
{
    if (file.isEmpty()) {
        qWarning() << "TCommonApp::WriteIni"
                   << "no file for" << key;
        return;
    }
    QSettings settings(file, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.setValue(key, value);
    // Forces the write now, so that status() below can report a failure. Without it the data would
    // go out later, in the destructor, and an error would pass unseen.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "TCommonApp::WriteIni"
                   << "cannot write" << key << "to" << file;
}

// ---- Preferences

int TCommonApp::GetAutoShowLogin() const
{
    return ReadIni(GetAppIniFile(), QStringLiteral("AutoShowLogin"), 1).toInt();
}
void TCommonApp::SetAutoShowLogin(int value)
{
    WriteIni(GetAppIniFile(), QStringLiteral("AutoShowLogin"), value);
}

int TCommonApp::GetConcurrentDownload() const
{
    return ReadIni(GetAppIniFile(), QStringLiteral("ConcurrentDownload"), 1).toInt();
}

void TCommonApp::SetConcurrentDownload(int value)
{
    WriteIni(GetAppIniFile(), QStringLiteral("ConcurrentDownload"), value);
}

int TCommonApp::GetDownloadMaxRetry() const
{
    return ReadIni(GetAppIniFile(), QStringLiteral("DownloadMaxRetry"), 1).toInt();
}

QString TCommonApp::GetDownloadDir() const
{
    // A configured folder is used only if it exists or can be made; otherwise the default Download
    // folder is answered. The stored setting is left alone, so a drive that is absent now is used
    // again once it returns.
    const QString dir = ReadIni(GetAppIniFile(), QStringLiteral("Download"), QString()).toString().trimmed();
    if (!dir.isEmpty() && MakeDir(dir))
        return dir;
    return GetDefaultDownloadDir();
}

void TCommonApp::SetDownloadDir(const QString& dir)
{
    WriteIni(GetAppIniFile(), QStringLiteral("Download"), dir);
}

QStringList TCommonApp::GetDownloadHistoryDir() const
{
    // Merges the folders remembered in app.ini with those of the older client, in that order. The
    // list keeps the order and the set finds repeats after normalizing, so two spellings of one
    // folder appear once, at the place of the first.
    QStringList candidates;
    const QString history = ReadIni(GetAppIniFile(), QStringLiteral("HistoryDownDir"), QString()).toString();
    candidates << history.split(QLatin1Char(';'));
    const QString oldRoot = GetOldAppDataDir();
    if (!oldRoot.isEmpty()) {
        const QString oldSettings = oldRoot + QStringLiteral("/settings.ini");
        // toStringList takes both a stored list and a single text, which becomes a list of one.
        candidates << ReadIni(oldSettings, QStringLiteral("DownloadFilePaths"), QStringList()).toStringList();
    }
    QStringList result;
    QSet<QString> seen;
    for (const QString& candidate : qAsConst(candidates)) {
        // The stored text ends with a semicolon, so "A;B;" splits into A, B and an empty piece,
        // which is dropped here. An unset history gives one empty piece as well.
        if (candidate.simplified().isEmpty())
            continue;
        const QString dir = NormalizedDir(candidate);
        if (seen.contains(dir))
            continue;
        seen.insert(dir);
        qDebug() << "TCommonApp::GetDownloadHistoryDir"
                 << "add zav dir" << dir;
        result << dir;
    }
    return result;
}

void TCommonApp::SetDownloadHistoryDir(const QStringList& dirs)
{
    QString value;
    for (const QString& dir : dirs) {
        // The simplified copy serves only for the test. The folder is stored as given, since
        // simplified() also shrinks runs of blanks inside a name and would change the path.
        const QString simplified = dir.simplified();
        if (simplified.isEmpty() || simplified == QLatin1String(";"))
            continue;
        value += dir + QLatin1Char(';');
    }
    WriteIni(GetAppIniFile(), QStringLiteral("HistoryDownDir"), value);
}

void TCommonApp::InitLanguages(const QString& uiLanguageCode)
{
    // Each call appends its entries, so calling once per run keeps the table free of repeats. The
    // first label is translated at this moment, so the translator has to be installed before.
    QMutexLocker lock(&m_mutex);
    m_uiLanguageCode = uiLanguageCode;
    // "system" has to stay first: GetLanguage and SetLanguage both fall back to index 0.
    m_languages.append(qMakePair(tr("Follow system"), QStringLiteral("system")));
    m_languages.append(qMakePair(QStringLiteral("简体中文"), QStringLiteral("zh_CN")));
    m_languages.append(qMakePair(QStringLiteral("English"), QStringLiteral("en")));
}

int TCommonApp::GetLanguage(QList<QPair<QString, QString>>& table, QString& uiLanguageCode)
{
    {
        // The inner block copies the table and frees the lock before the ini file is read. The
        // search then runs on the caller's copy, and the index returned fits that copy.
        QMutexLocker lock(&m_mutex);
        table = m_languages;
        uiLanguageCode = m_uiLanguageCode;
    }
    const QString code = ReadIni(GetAppIniFile(), QStringLiteral("Language"), QStringLiteral("system")).toString();
    for (int i = 0; i < table.size(); ++i) {
        if (table.at(i).second == code)
            return i;
    }
    // The stored code is not in the table, so "system" is written in its place and the next call
    // finds it. With an empty table SetLanguage only logs, and 0 is answered although the table
    // has no row 0.
    SetLanguage(0);
    return 0;
}

void TCommonApp::SetLanguage(int index)
{
    QString code;
    {
        QMutexLocker lock(&m_mutex);
        if (m_languages.isEmpty()) {
            qWarning() << "TCommonApp::SetLanguage"
                       << "no language table";
            return;
        }
        // An index out of range, such as -1 from a list with no selection, becomes 0 and so
        // selects "system".
        if (index < 0 || index >= m_languages.size())
            index = 0;
        code = m_languages.at(index).second;
    }
    WriteIni(GetAppIniFile(), QStringLiteral("Language"), code);
}

// ---- Servers

QString TCommonApp::GetServerUrl(const QString& serverKey) const
{
    // The value is returned even when it is unusable; the check only decides about the log line.
    // Callers that send requests have to test the address themselves, or ask ServerAddressProblem
    // for the reason.
    const QString value = ReadIni(GetServerIniFile(), QStringLiteral("url/") + serverKey, QString()).toString();
    if (!IsAbsoluteWebAddress(QUrl(value))) {
        // Taken only after the file has been read. It guards the list of reported keys, so two
        // threads asking for the same bad key log it once between them.
        QMutexLocker lock(&m_mutex);
        if (!m_reportedServerKeys.contains(serverKey)) {
            m_reportedServerKeys.append(serverKey);
            qWarning() << "TCommonApp::GetServerUrl"
                       << "server.ini [url]" << serverKey
                       << (value.isEmpty() ? "is empty" : "is not an absolute http(s) address:") << value
                       << "- no request goes to it";
        }
    }
    return value;
}

QString TCommonApp::ServerAddressProblem(const QString& serverKey) const
{
    const QString value = GetServerUrl(serverKey);
    // A value of blanks alone counts as not configured here, so the user is told that the address
    // is missing and not that it is malformed.
    if (value.trimmed().isEmpty())
        return tr("no server address is configured in server.ini");
    if (!IsAbsoluteWebAddress(QUrl(value)))
        return tr("the server address in server.ini is not an absolute http(s) address");
    return QString();
}

bool TCommonApp::IsAbsoluteWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.isRelative() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString TCommonApp::GetTaveloServer() const
{
    return GetServerUrl(QStringLiteral("taveloserver"));
}
QString TCommonApp::GetOpenServer() const
{
    return GetServerUrl(QStringLiteral("openserver"));
}
QString TCommonApp::GetHomeServer() const
{
    return GetServerUrl(QStringLiteral("homeserver"));
}
QString TCommonApp::GetHomePage() const
{
    return GetHomeServer();
}
QString TCommonApp::GetIsliServer() const
{
    return GetServerUrl(QStringLiteral("isliserver"));
}
QString TCommonApp::GetMonServer() const
{
    return GetServerUrl(QStringLiteral("monserver"));
}
QString TCommonApp::GetFeedbackServer() const
{
    return GetServerUrl(QStringLiteral("feedbackserver"));
}

QString TCommonApp::GetSid() const
{
    return ServerConfig(QStringLiteral("sid"));
}
QString TCommonApp::GetSystemId() const
{
    return ServerConfig(QStringLiteral("systemId"));
}
QString TCommonApp::GetSignKeyFile() const
{
    return ServerConfig(QStringLiteral("signKeyFile"));
}
QString TCommonApp::GetCaFile() const
{
    return ServerConfig(QStringLiteral("caFile"));
}
QString TCommonApp::GetPreviewAuthServer() const
{
    return ServerConfig(QStringLiteral("previewAuthServer"));
}
QString TCommonApp::GetPreviewAuthFile() const
{
    return ServerConfig(QStringLiteral("previewAuthFile"));
}

QString TCommonApp::ServerConfig(const QString& name) const
{
    // Reads [config], while GetServerUrl reads [url], so the same name in the two groups does not
    // clash.
    return ReadIni(GetServerIniFile(), QStringLiteral("config/") + name, QString()).toString();
}

QString TCommonApp::ServiceUrl(const QString& serverKey, const char* path) const
{
    return GetServerUrl(serverKey) + QLatin1String(path);
}

// Each use of these macros defines one getter, which also needs its declaration in the class. They
// differ only in the server.ini key that supplies the base address.
#define TAVELO_OWN_API(getter, path)                                                                                   \
    QString TCommonApp::getter() const                                                                                 \
    {                                                                                                                  \
        return ServiceUrl(QStringLiteral("taveloserver"), path);                                                       \
    }
#define TAVELO_OPEN_API(getter, path)                                                                                  \
    QString TCommonApp::getter() const                                                                                 \
    {                                                                                                                  \
        return ServiceUrl(QStringLiteral("openserver"), path);                                                         \
    }
// These paths start with "#" and not with a slash, so they become the fragment of the page
// address. A browser keeps the fragment to itself; the page's own script picks the view from it.
#define TAVELO_WEB_SHOP(getter, path)                                                                                  \
    QString TCommonApp::getter() const                                                                                 \
    {                                                                                                                  \
        return ServiceUrl(QStringLiteral("homeserver"), path);                                                         \
    }

// Some getters share one path, such as GetGoodsUrl and GetGoodsInfoUrl, or GetBindDeviceUrl and
// GetMyDevicesUrl. When a service moves, look for the other getters with the same path.
TAVELO_OWN_API(GetDataCollectionUrl, "/data-collection/v1/handle")
TAVELO_OWN_API(GetGoodsDownloadUrl, "/pgsm/v1/goods/download")
TAVELO_OWN_API(GetShopCartCountUrl, "/pcs/v1/buycar/count")
TAVELO_OWN_API(GetGoodsDetailUrl, "/pgsm/v1/goods/detail")
TAVELO_OWN_API(GetGoodsUrl, "/pgsm/v1/goods/get")
TAVELO_OWN_API(GetGoodsInfoUrl, "/pgsm/v1/goods/get")
TAVELO_OWN_API(GetGoodsRecordUrl, "/pos/v1/user-center/user/goods/record")
TAVELO_OWN_API(GetShopListUrl, "/pss/v1/shop-list")
TAVELO_OWN_API(GetUserInfoUrl, "/pcs/v1/user-center/user/info")
TAVELO_OWN_API(GetUserNameUrl, "/pcs/v1/user-center/username")
TAVELO_OWN_API(GetGoodsFindUrl, "/pgsm/v1/goods/find")
TAVELO_OWN_API(GetClientGoodsUrl, "/pgsm/v1/goods/client/get")
TAVELO_OWN_API(GetLoginUrl, "/pls/v1/tavelo/login")
TAVELO_OWN_API(GetGoodsExistUrl, "/pgs/v1/goods-exist")
TAVELO_OWN_API(GetSuffixSearchUrl, "/pgsm/v1/suffix/search")
TAVELO_OWN_API(GetOfflineRecordUrl, "/pgsm/v1/offline")

TAVELO_OPEN_API(GetDeviceModelUrl, "/dms/brand-service/v1/model")
TAVELO_OPEN_API(GetRelationsCheckUrl, "/dms/brand-service/v1/relations-check")
TAVELO_OPEN_API(GetBindDeviceUrl, "/dms/brand-service/v1/relations")
TAVELO_OPEN_API(GetMyDevicesUrl, "/dms/brand-service/v1/relations")
TAVELO_OPEN_API(GetBrandInfoUrl, "/dms/brand-service/v1/brands")
TAVELO_OPEN_API(GetBrandsUrl, "/dms/brand-service/v1/brands")
TAVELO_OPEN_API(GetDeviceNormalStatusUrl, "/dms/brand-service/v1/devices-normal-status")
TAVELO_OPEN_API(GetDevicesUrl, "/dms/brand-service/v1/devices")
TAVELO_OPEN_API(GetDeviceLossStatusUrl, "/dms/brand-service/v1/devices-loss-status")
TAVELO_OPEN_API(GetRelationsUnbindUrl, "/dms/brand-service/v1/relations-unbind")
TAVELO_OPEN_API(GetUserRelationsUrl, "/dms/brand-service/v1/relations/user")
TAVELO_OPEN_API(GetModelNameUrl, "/dms/brand-service/v1/model-name")
TAVELO_OPEN_API(GetTicketUrl, "/aas/ticket-service/v1/tickets")
TAVELO_OPEN_API(GetResourceDownloadUrl, "/rds/download-service/v1/download")
TAVELO_OPEN_API(GetDeviceModifyUrl, "/dms/brand-service/v1/devices/modify")

TAVELO_WEB_SHOP(GetForgetPasswordPage, "#/account/forget-password")
TAVELO_WEB_SHOP(GetRegisterPage, "#/account/register")
TAVELO_WEB_SHOP(GetGoodsListPage, "#/goods-details/list")
TAVELO_WEB_SHOP(GetGoodsDetailPage, "#/goods-details/zav")
TAVELO_WEB_SHOP(GetGoodsSearchPage, "#/search/goods-search")
TAVELO_WEB_SHOP(GetShopSearchPage, "#/search/shop-search")
TAVELO_WEB_SHOP(GetShopIndexPage, "#/shops/shop-index")
TAVELO_WEB_SHOP(GetShopListPage, "#/shops/shop-list")
TAVELO_WEB_SHOP(GetShopCartPage, "#/user-center/shop-cart")
TAVELO_WEB_SHOP(GetUserMessagePage, "#/user-center/user-message")
TAVELO_WEB_SHOP(GetUserOrderPage, "#/user-center/user-order/all/-1/1/1/10")
TAVELO_WEB_SHOP(GetUserCenterPage, "#/user-center/user-center-index")

#undef TAVELO_OWN_API
#undef TAVELO_OPEN_API
#undef TAVELO_WEB_SHOP

// ---- Mappings

QString TCommonApp::GetMapValue(const QString& group, const QString& key) const
{
    if (key.isEmpty())
        return QString();
    return ReadIni(GetMapDbFile(), MapKey(group, key), QString()).toString();
}

void TCommonApp::SetMapValue(const QString& group, const QString& key, const QString& value)
{
    // An empty value is ignored and does not erase, so an earlier mapping for the key stays in
    // place.
    if (key.isEmpty() || value.isEmpty())
        return;
    WriteIni(GetMapDbFile(), MapKey(group, key), value);
}

QString TCommonApp::GetGoodsIdByUuid(const QString& uuid) const
{
    return GetMapValue(kUuidGroup, uuid);
}
void TCommonApp::SetGoodsIdByUuid(const QString& uuid, const QString& goodsId)
{
    SetMapValue(kUuidGroup, uuid, goodsId);
}

QString TCommonApp::GetDefaultPlayFilePath(const QString& prefix) const
{
    qDebug() << "TCommonApp::GetDefaultPlayFilePath" << prefix;
    if (prefix.isEmpty())
        return QString();
    // The value is a list of paths joined by "|", and the first one that is still a file wins.
    // With "/a|/b" and /a deleted, /b is answered; /a stays stored and counts again if it comes
    // back.
    const QStringList paths = GetMapValue(kPlayGroup, prefix).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& path : paths) {
        if (QFileInfo(path).isFile()) {
            qDebug() << "TCommonApp::GetDefaultPlayFilePath" << path;
            return path;
        }
    }
    return QString();
}

void TCommonApp::SetDefaultPlayFilePath(const QString& prefix, const QString& path)
{
    qDebug() << "TCommonApp::SetDefaultPlayFilePath" << prefix << path;
    // Only a path that is a file right now is remembered, so a failed or removed download does not
    // push out a usable entry.
    if (prefix.isEmpty() || !QFileInfo(path).isFile())
        return;
    // Newest first, each path once, so the value does not grow on every play of the same file.
    QStringList paths = GetMapValue(kPlayGroup, prefix).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    // Removing before prepending moves a known path to the front: with "A|B" stored, playing B
    // gives "B|A".
    paths.removeAll(path);
    paths.prepend(path);
    SetMapValue(kPlayGroup, prefix, paths.join(QLatin1Char('|')));
}

// ---- Line-list files

QString TCommonApp::DbListPath(const QString& fileName) const
{
    // The list methods get their path here, so this one check keeps them inside the DB folder. An
    // empty answer makes each of them return false without touching a file.
    if (!IsPlainName(fileName)) {
        qWarning() << "TCommonApp::DbListPath"
                   << "refused list name" << fileName;
        return QString();
    }
    const QString db = GetDBDir();
    return db.isEmpty() ? QString() : db + kSeparator + fileName;
}

bool TCommonApp::AppendDbListLine(const QString& fileName, const QString& line)
{
    const QString path = DbListPath(fileName);
    if (path.isEmpty())
        return false;
    // The list is written again whole, aside and renamed: a crash leaves it with or without the
    // line, never with a part of it.
    QByteArray bytes;
    QFile file(path);
    // A missing list counts as empty, so the first append creates it.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return false;
        bytes = file.readAll();
        // A read that broke off has to stop here: writing back the part that was read would lose
        // the rest of the list.
        if (file.error() != QFileDevice::NoError)
            return false;
        // Closed before the file is replaced, because Windows can refuse to rename over a file
        // that is still open.
        file.close();
    }
    return platform::WriteFileAtomically(path, bytes + (line + kLineEnd).toUtf8());
}

bool TCommonApp::ReadDbList(const QString& fileName, QStringList& lines) const
{
    const QString path = DbListPath(fileName);
    if (path.isEmpty())
        return false;
    // A missing list is a failure here, unlike in AppendDbListLine. The caller's lines are
    // assigned only after the whole file has been read, so they stay unchanged when false is
    // returned.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // Empty lines are dropped, among them the piece after the last line ending. An empty file
    // therefore gives an empty list and true.
    lines = QString::fromUtf8(bytes).split(kLineEnd, Qt::SkipEmptyParts);
    return true;
}

bool TCommonApp::WriteDbList(const QString& fileName, const QStringList& lines)
{
    const QString path = DbListPath(fileName);
    if (path.isEmpty())
        return false;
    // Written aside and renamed, so a crash leaves the old list rather than half of the new one.
    QByteArray bytes;
    // Each line gets its ending, the last one too, so that AppendDbListLine can add bytes without
    // joining two lines. An empty list leaves an empty file, not a missing one.
    for (const QString& line : lines)
        bytes += (line + kLineEnd).toUtf8();
    return platform::WriteFileAtomically(path, bytes);
}

bool TCommonApp::RemoveDbListLine(const QString& fileName, const QString& line)
{
    QStringList lines;
    // Without a successful read nothing is written, so a list that cannot be read is not replaced
    // by an empty one.
    if (!ReadDbList(fileName, lines))
        return false;
    // Drops every line equal to the text, compared exactly and with case. If none matches, the
    // list is still written again and the result tells only whether that worked.
    lines.removeAll(line);
    return WriteDbList(fileName, lines);
}

// ---- Run-time values

QString TCommonApp::GetInstanceName() const
{
    QMutexLocker lock(&m_mutex);
    // GetInstanceDir uses this value when it is called without a name.
    return m_instanceName;
}
void TCommonApp::SetInstanceName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_instanceName = name;
}
QString TCommonApp::GetLastInstanceName() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastInstanceName;
}
void TCommonApp::SetLastInstanceName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_lastInstanceName = name;
}
QUrl TCommonApp::GetStartUrl() const
{
    QMutexLocker lock(&m_mutex);
    return m_startUrl;
}
void TCommonApp::SetStartUrl(const QUrl& url)
{
    QMutexLocker lock(&m_mutex);
    m_startUrl = url;
}
QString TCommonApp::GetCustomVersion() const
{
    QMutexLocker lock(&m_mutex);
    return m_customVersion;
}
void TCommonApp::SetCustomVersion(const QString& version)
{
    QMutexLocker lock(&m_mutex);
    m_customVersion = version;
}
QString TCommonApp::GetSkin() const
{
    QMutexLocker lock(&m_mutex);
    return m_skin;
}
void TCommonApp::SetSkin(const QString& skin)
{
    QMutexLocker lock(&m_mutex);
    m_skin = skin;
}
int TCommonApp::GetFontPixelSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_fontPixelSize;
}
void TCommonApp::SetFontPixelSize(int size)
{
    QMutexLocker lock(&m_mutex);
    m_fontPixelSize = size;
}
QString TCommonApp::GetCurrentUser() const
{
    QMutexLocker lock(&m_mutex);
    return m_currentUser;
}
void TCommonApp::SetCurrentUser(const QString& user)
{
    QMutexLocker lock(&m_mutex);
    // Takes effect at once for GetUserDir and GetUserIniFile, which ask for the user on each call.
    // The name is stored as given; GetUserDir refuses it later if it is not a plain name.
    m_currentUser = user;
}

QString TCommonApp::GetWebEngineRefusal() const
{
    QMutexLocker lock(&m_mutex);
    return m_webEngineRefusal;
}

void TCommonApp::SetWebEngineRefusal(const QString& reason)
{
    QMutexLocker lock(&m_mutex);
    m_webEngineRefusal = reason;
}

QString TCommonApp::GetSoftwareUpdateInstallPath() const
{
    QMutexLocker lock(&m_mutex);
    return m_softwareUpdateInstallPath;
}

void TCommonApp::SetSoftwareUpdateInstallPath(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_softwareUpdateInstallPath = path;
}

QString TCommonApp::GetSoftwareUpdateInstallMd5() const
{
    QMutexLocker lock(&m_mutex);
    return m_softwareUpdateInstallMd5;
}

void TCommonApp::SetSoftwareUpdateInstallMd5(const QString& md5)
{
    QMutexLocker lock(&m_mutex);
    m_softwareUpdateInstallMd5 = md5;
}

void TCommonApp::AddCookie(const QNetworkCookie& cookie)
{
    QMutexLocker lock(&m_mutex);
    // Cookies are appended in the order they arrive, without looking for an earlier one of the
    // same name, so a cookie reported twice is listed twice.
    m_cookies.append(cookie);
}

QList<QNetworkCookie> TCommonApp::GetCookies() const
{
    QMutexLocker lock(&m_mutex);
    // The caller gets its own list and can walk through it without holding the lock while
    // AddCookie goes on adding.
    return m_cookies;
}

// ---- Utilities

QString TCommonApp::FormatFileSize(qint64 bytes)
{
    // Negative sizes give an empty text. Each limit still belongs to the smaller unit: 1024 gives
    // "1024B", 1025 gives "1.0K" and 1048576 gives "1024K".
    if (bytes < 0)
        return QString();
    if (bytes <= 1024)
        return QString::number(bytes) + QLatin1Char('B');
    qint64 unit = 1073741824;
    QChar letter = QLatin1Char('G');
    if (bytes <= 1048576) {
        unit = 1024;
        letter = QLatin1Char('K');
    } else if (bytes <= 1073741824) {
        unit = 1048576;
        letter = QLatin1Char('M');
    }
    // Whole multiples are shown without a decimal: 2048 gives "2K", while 1536 gives "1.5K".
    if (bytes % unit == 0)
        return QString::number(bytes / unit) + letter;
    return QString::number(static_cast<double>(bytes) / static_cast<double>(unit), 'f', 1) + letter;
}

int TCommonApp::CalcPageCount(int total, int pageSize)
{
    // Zero entries still make one page, so a pager has a page to show, and the same test keeps a
    // page size of zero out of the division.
    if (total <= 0 || pageSize <= 0)
        return 1;
    // Rounds up without adding pageSize to total, which could overflow: with 10 per page, 20
    // entries give 19 / 10 + 1 = 2 pages and 21 give 3.
    return (total - 1) / pageSize + 1;
}

// Shares the length left over by the items among the gaps, rounding down. For length 100 and three
// items of 30 the rest is 10: modes 0 to 3 give 10 / 3 = 3, mode 4 gives 10 / 4 = 2 and mode 5
// gives 10 / 2 = 5.
unsigned CalcGridSpacing(int mode, unsigned length, unsigned itemSize, unsigned count)
{
    // Multiplied in 64 bits so that a large count cannot wrap around and seem to fit. Once the
    // product is known to be below length, the cast and the subtraction below cannot overflow.
    const quint64 used = static_cast<quint64>(count) * itemSize;
    if (count == 0 || used >= length)
        return 0;
    const unsigned rest = length - static_cast<unsigned>(used);
    switch (mode) {
    case 0:
    case 1:
    case 2:
    case 3:
        return rest / count;
    case 4:
        return rest / (count + 1);
    case 5:
        // A single item has no gap between items, and count - 1 would divide by zero.
        return count == 1 ? 0 : rest / (count - 1);
    default:
        return 0;
    }
}

// Fits as many items as the length holds, then gives up one of them if the gaps come out below
// minSpacing. The result is filled in at the end, after both early returns, so a caller should
// preset it for the case that nothing fits.
void CalcGridLayout(const TGridLayoutRequest& request, TGridLayoutResult& result)
{
    if (request.itemSize == 0)
        return;
    unsigned count = request.length / request.itemSize;
    if (count < 1)
        return;
    unsigned spacing = CalcGridSpacing(request.mode, request.length, request.itemSize, count);
    // For length 100, item size 30, mode 0 and minSpacing 5, three items leave gaps of 3; with two
    // items the rest is 40 and the gap becomes 20. The last remaining item is never given up.
    if (spacing < request.minSpacing && count > 1) {
        --count;
        spacing = CalcGridSpacing(request.mode, request.length, request.itemSize, count);
    }
    unsigned offset = 0;
    if (request.mode == 1 || request.mode == 3) {
        // A single item takes the whole rest as offset, 20 for length 50 and size 30, which also
        // avoids dividing by zero. With more items the rest is split over the gaps between them:
        // length 100 and three items of 30 give 10 / 2 = 5.
        offset = count == 1 ? request.length - request.itemSize
                            : (request.length - request.itemSize * count) / (count - 1);
    } else if (request.mode == 4) {
        // Mode 4 counts a gap before the first item, so the row starts one spacing in.
        offset = spacing;
    }
    result.offset = offset;
    result.count = count;
    result.spacing = spacing;
}
