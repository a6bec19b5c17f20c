/*
 * Checks TCommonApp's folders, ini files, key-value store, line lists and run-time values on a
 * real file system. init points two environment variables at fresh temporary folders, and the
 * tests then call the shared TCommonApp object and compare its answers with the files on disk.
 * That object outlives each test, so cleanup clears the user and instance names, and the language
 * table stays filled once a test has filled it. Many checks read the files directly, so that an
 * error made alike in writing and reading cannot hide.
 */
#include "app/TCommonApp.h"
#include "app/TServerIniCopy.h"

#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

using Getter = QString (TCommonApp::*)() const;

// Replaces the whole file and answers false on a short write. The folder must already exist, since
// QFile does not create it.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty result as an empty file, so it is compared
// with contents that are not empty.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The home server ends in a slash and the others do not; the expected addresses further down
// depend on this. Tests also compare the copied server.ini with these bytes exactly.
const QByteArray kDefaultConfig = "[url]\n"
                                  "taveloserver=https://own.example\n"
                                  "openserver=https://open.example\n"
                                  "homeserver=https://shop.example/\n"
                                  "isliserver=https://isli.example\n"
                                  "monserver=https://mon.example\n"
                                  "feedbackserver=https://feedback.example\n"
                                  "\n[config]\nsid=s-1\nsystemId=0123456789abcdef0123456789abcdef\n";

} // namespace

// Every test gets its own data root (APPDATA) and program folder holding a default.config.
class TestCommonApp : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dataFoldersAreCreated();
    void dataRootUnavailable();
    void programFolders();
    void serverIniComesFromDefaultConfig_data();
    void serverIniComesFromDefaultConfig();
    void serverAddressesNeedDefaultConfig();
    void serverIniCopiedBesideTheStart_data();
    void serverIniCopiedBesideTheStart();
    void shippedDefaultConfigIsEmpty();
    void appIniRoundTrip();
    void iniIsWrittenAsUtf8();
    void downloadDirFallsBack_data();
    void downloadDirFallsBack();
    void downloadHistoryDirsOnceEach();
    // Has to run before languageRoundTrip, which fills the language table of the shared object for
    // the rest of the run.
    void languageNeedsItsTable();
    void languageRoundTrip();
    void mapDbRoundTrip_data();
    void mapDbRoundTrip();
    void defaultPlayFileNewestFirstOnce();
    void lineListRoundTrip();
    void lineListLinesAreAddedByReplacement();
    void refusedLineListNames_data();
    void refusedLineListNames();
    void userAndInstanceFolders();
    void runTimeValuesAcrossThreads();

private:
    // The data root expected for the current test. It is worked out on each call because init
    // replaces m_appData.
    QString Root() const { return m_appData->path() + QStringLiteral("/Tavelo"); }

    TCommonApp* m_app = TCommonApp::Instance();
    std::unique_ptr<QTemporaryDir> m_appData;
    std::unique_ptr<QTemporaryDir> m_programDir;
};

void TestCommonApp::init()
{
    // Assigning a new folder destroys the previous QTemporaryDir, which deletes the last test's
    // files.
    m_appData = std::make_unique<QTemporaryDir>();
    m_programDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_appData->isValid() && m_programDir->isValid());
    // Set again for every test, which also undoes the changes that dataRootUnavailable and
    // programFolders make to these variables.
    qputenv("APPDATA", QFile::encodeName(m_appData->path()));
    qputenv("TAVELO_TEST_PROGRAM_DIR", QFile::encodeName(m_programDir->path()));
    QVERIFY(WriteFile(m_programDir->path() + QStringLiteral("/default.config"), kDefaultConfig));
}

// Runs after failed tests too, so a user or instance name cannot leak into the next test.
void TestCommonApp::cleanup()
{
    m_app->SetCurrentUser(QString());
    m_app->SetInstanceName(QString());
}

void TestCommonApp::dataFoldersAreCreated()
{
    const struct {
        const char* name;
        Getter getter;
    } folders[] = {{"Config", &TCommonApp::GetConfigDir},
                   {"Crash", &TCommonApp::GetCrashDir},
                   {"DB", &TCommonApp::GetDBDir},
                   {"Device", &TCommonApp::GetDeviceDir},
                   {"Download", &TCommonApp::GetDefaultDownloadDir},
                   {"Log", &TCommonApp::GetLogDir},
                   {"Temp", &TCommonApp::GetTempDir},
                   {"Thumbnail", &TCommonApp::GetThumbnailDir},
                   {"Users", &TCommonApp::GetUsersDir}};
    QCOMPARE(m_app->GetAppDataDir(), Root());
    // Each getter must return the path and also have made the folder by the time it returns.
    for (const auto& folder : folders) {
        const QString expected = Root() + QLatin1Char('/') + QLatin1String(folder.name);
        QCOMPARE((m_app->*folder.getter)(), expected);
        QVERIFY2(QFileInfo(expected).isDir(), folder.name);
    }
    QCOMPARE(m_app->GetAppDataSubDir(QStringLiteral("Other")), Root() + QStringLiteral("/Other"));
    QCOMPARE(m_app->GetMapDbFile(), Root() + QStringLiteral("/DB/map.db"));
    // The older client's root is only read, never made.
    QVERIFY(m_app->GetOldAppDataDir().isEmpty());
    QVERIFY(QDir().mkpath(m_appData->path() + QStringLiteral("/Tavelo Suite")));
    QCOMPARE(m_app->GetOldAppDataDir(), m_appData->path() + QStringLiteral("/Tavelo Suite"));
}

// Covers getters, list writing and settings while no data folder can exist. Each has to fail
// quietly with an empty path, false or the default value.
void TestCommonApp::dataRootUnavailable()
{
    // A file where the data root should go: nothing can be made, everything answers empty.
    const QString blocker = m_appData->path() + QStringLiteral("/file");
    QVERIFY(WriteFile(blocker, "x"));
    qputenv("APPDATA", QFile::encodeName(blocker));
    QVERIFY(m_app->GetAppDataDir().isEmpty());
    QVERIFY(m_app->GetConfigDir().isEmpty());
    QVERIFY(m_app->GetUsersDir().isEmpty());
    QVERIFY(m_app->GetAppIniFile().isEmpty());
    QVERIFY(m_app->GetServerIniFile().isEmpty());
    QVERIFY(m_app->GetTaveloServer().isEmpty());
    QVERIFY(m_app->GetMapDbFile().isEmpty());
    QVERIFY(!m_app->AppendDbListLine(QStringLiteral("list"), QStringLiteral("a")));
    QCOMPARE(m_app->GetAutoShowLogin(), 1);
    // With no app.ini to write to, the new value is lost and the default 1 is read again.
    m_app->SetAutoShowLogin(0);
    QCOMPARE(m_app->GetAutoShowLogin(), 1);

    // Without APPDATA the XDG data home holds the data root.
    qputenv("APPDATA", QByteArray());
    // APPDATA is left present but empty here, and that has to count the same as not being set.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_appData->path() + QStringLiteral("/xdg")));
    QCOMPARE(m_app->GetConfigDir(), m_appData->path() + QStringLiteral("/xdg/Tavelo/Config"));
}

void TestCommonApp::programFolders()
{
    QCOMPARE(m_app->GetAppDir(), m_programDir->path());
    QVERIFY(m_app->GetResourcesDir().isEmpty());
    QVERIFY(m_app->GetTranslationsDir().isEmpty());
    // Making one folder must not make the other appear: translations is found now, while the
    // resources folder still answers empty.
    QVERIFY(QDir(m_programDir->path()).mkdir(QStringLiteral("translations")));
    QCOMPARE(m_app->GetTranslationsDir(), m_programDir->path() + QStringLiteral("/translations"));
    QVERIFY(m_app->GetResourcesDir().isEmpty());

    // Without the variable the program folder is the one that holds the running executable.
    qunsetenv("TAVELO_TEST_PROGRAM_DIR");
    QCOMPARE(m_app->GetAppDir(), QCoreApplication::applicationDirPath());
}

// Rows name a getter by text, since a pointer to a member function would first need registering
// with Qt's meta-type system to be a column.
void TestCommonApp::serverIniComesFromDefaultConfig_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own API") << QStringLiteral("login") << QStringLiteral("https://own.example/pls/v1/tavelo/login");
    QTest::newRow("open API") << QStringLiteral("ticket")
                              << QStringLiteral("https://open.example/aas/ticket-service/v1/tickets");
    QTest::newRow("web shop") << QStringLiteral("cart")
                              << QStringLiteral("https://shop.example/#/user-center/shop-cart");
    QTest::newRow("home page") << QStringLiteral("home") << QStringLiteral("https://shop.example/");
    QTest::newRow("sid") << QStringLiteral("sid") << QStringLiteral("s-1");
    QTest::newRow("system id") << QStringLiteral("systemId") << QStringLiteral("0123456789abcdef0123456789abcdef");
    QTest::newRow("feedback") << QStringLiteral("feedback") << QStringLiteral("https://feedback.example");
}

void TestCommonApp::serverIniComesFromDefaultConfig()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    // Each address used in the data rows needs an entry here. A name that is not found would give
    // a null member pointer, which must not be called.
    const QMap<QString, Getter> getters{{QStringLiteral("login"), &TCommonApp::GetLoginUrl},
                                        {QStringLiteral("ticket"), &TCommonApp::GetTicketUrl},
                                        {QStringLiteral("cart"), &TCommonApp::GetShopCartPage},
                                        {QStringLiteral("home"), &TCommonApp::GetHomePage},
                                        {QStringLiteral("sid"), &TCommonApp::GetSid},
                                        {QStringLiteral("systemId"), &TCommonApp::GetSystemId},
                                        {QStringLiteral("feedback"), &TCommonApp::GetFeedbackServer}};
    QCOMPARE((m_app->*getters.value(address))(), expected);
    const QString serverIni = Root() + QStringLiteral("/Config/server.ini");
    QCOMPARE(m_app->GetServerIniFile(), serverIni);
    // The copy must match byte for byte, so blank lines and key order survive as well.
    QCOMPARE(ReadFile(serverIni), kDefaultConfig);
}

void TestCommonApp::serverAddressesNeedDefaultConfig()
{
    QVERIFY(QFile::remove(m_programDir->path() + QStringLiteral("/default.config")));
    // With no default.config to copy from, there is no server.ini and its path is answered as
    // empty.
    QVERIFY(m_app->GetServerIniFile().isEmpty());
    QVERIFY(m_app->GetOpenServer().isEmpty());
    // With no server known, the address shrinks to its path part and is not empty, so an empty
    // check on it would not notice the missing server.
    QCOMPARE(m_app->GetDevicesUrl(), QStringLiteral("/dms/brand-service/v1/devices"));

    // Copied once: a later default.config does not replace what the user has.
    QVERIFY(WriteFile(m_programDir->path() + QStringLiteral("/default.config"), kDefaultConfig));
    QCOMPARE(m_app->GetOpenServer(), QStringLiteral("https://open.example"));
    QVERIFY(WriteFile(m_programDir->path() + QStringLiteral("/default.config"), "[url]\nopenserver=https://b\n"));
    QCOMPARE(m_app->GetOpenServer(), QStringLiteral("https://open.example"));
}

void TestCommonApp::serverIniCopiedBesideTheStart_data()
{
    // Rows vary two things: whether the user already has a server.ini, and whether it is read
    // while the copy object is alive.
    QTest::addColumn<QByteArray>("userFile"); // empty: none yet
    QTest::addColumn<bool>("readMeanwhile");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray own = "[url]\nopenserver=https://mine.example\n";
    QTest::newRow("first start, read at once") << QByteArray() << true << kDefaultConfig;
    QTest::newRow("first start, read later") << QByteArray() << false << kDefaultConfig;
    QTest::newRow("the user's file stays") << own << true << own;
}

// Whether the window's first read or the thread copies first, the file is the whole defaults.
void TestCommonApp::serverIniCopiedBesideTheStart()
{
    QFETCH(QByteArray, userFile);
    QFETCH(bool, readMeanwhile);
    QFETCH(QByteArray, expected);
    // GetConfigDir creates the folder, which WriteFile needs for the row that has a user file.
    const QString serverIni = m_app->GetConfigDir() + QStringLiteral("/server.ini");
    if (!userFile.isEmpty())
        QVERIFY(WriteFile(serverIni, userFile));
    {
        // The inner scope ends the copy object's life before the final checks look at the folder.
        const TServerIniCopy copy;
        if (readMeanwhile)
            QCOMPARE(ReadFile(m_app->GetServerIniFile()), expected);
    }
    QCOMPARE(ReadFile(serverIni), expected);
    // Hidden files are listed too, so a temporary left over from copying would make this fail.
    QCOMPARE(QDir(m_app->GetConfigDir()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("server.ini")});
}

void TestCommonApp::shippedDefaultConfigIsEmpty()
{
    // Needs TAVELO_BIN_DIR to name the folder with the built default.config; when it is unset, the
    // first check fails.
    const QString binDir = qEnvironmentVariable("TAVELO_BIN_DIR");
    QVERIFY(QFileInfo(binDir + QStringLiteral("/default.config")).isFile());
    qputenv("TAVELO_TEST_PROGRAM_DIR", QFile::encodeName(binDir));
    const Getter values[] = {&TCommonApp::GetTaveloServer, &TCommonApp::GetOpenServer, &TCommonApp::GetHomeServer,
                             &TCommonApp::GetIsliServer,   &TCommonApp::GetMonServer,  &TCommonApp::GetFeedbackServer,
                             &TCommonApp::GetSid,          &TCommonApp::GetSystemId};
    for (Getter getter : values)
        QVERIFY((m_app->*getter)().isEmpty());
    QSettings serverIni(m_app->GetServerIniFile(), QSettings::IniFormat);
    // The getters answer empty for a missing key as well, so the key list is read to prove that
    // every key is present with a blank value.
    const QStringList keys = serverIni.allKeys();
    for (const char* key : {"url/taveloserver", "url/openserver", "url/homeserver", "url/isliserver", "url/monserver",
                            "url/feedbackserver", "config/sid", "config/systemId"})
        QVERIFY2(keys.contains(QLatin1String(key)), key);
}

void TestCommonApp::appIniRoundTrip()
{
    // Reads the defaults before anything is stored, then the stored values, then a value written
    // by another QSettings object.
    QCOMPARE(m_app->GetAutoShowLogin(), 1);
    QCOMPARE(m_app->GetConcurrentDownload(), 1);
    QCOMPARE(m_app->GetDownloadMaxRetry(), 1);
    QCOMPARE(m_app->GetDownloadDir(), Root() + QStringLiteral("/Download"));
    QVERIFY(m_app->GetDownloadHistoryDir().isEmpty());

    m_app->SetAutoShowLogin(0);
    m_app->SetConcurrentDownload(3);
    const QString chosen = m_appData->path() + QStringLiteral("/goods");
    m_app->SetDownloadDir(chosen);
    QCOMPARE(m_app->GetAutoShowLogin(), 0);
    QCOMPARE(m_app->GetConcurrentDownload(), 3);
    QCOMPARE(m_app->GetDownloadDir(), chosen);
    QVERIFY(QFileInfo(chosen).isDir());

    // Values others wrote are read afresh on every call.
    QSettings appIni(m_app->GetAppIniFile(), QSettings::IniFormat);
    appIni.setValue(QStringLiteral("DownloadMaxRetry"), 4);
    // Forces the write now; QSettings would otherwise hold it back until the event loop runs or
    // the object is destroyed.
    appIni.sync();
    QCOMPARE(m_app->GetDownloadMaxRetry(), 4);
    // The other writer's sync must keep the value 3 that the application stored before it.
    QCOMPARE(appIni.value(QStringLiteral("ConcurrentDownload")).toInt(), 3);
}

void TestCommonApp::iniIsWrittenAsUtf8()
{
    const QString chosen = m_appData->path() + QStringLiteral("/下载 книги");
    m_app->SetDownloadDir(chosen);
    // Searches the raw bytes, because QSettings can also store such characters as backslash
    // escapes, which would read back correctly but would not be UTF-8 text.
    QVERIFY(ReadFile(m_app->GetAppIniFile()).contains(chosen.toUtf8()));
    QCOMPARE(m_app->GetDownloadDir(), chosen);

    m_app->SetGoodsIdByUuid(QStringLiteral("u-1"), QStringLiteral("商品"));
    QVERIFY(ReadFile(m_app->GetMapDbFile()).contains(QStringLiteral("商品").toUtf8()));
    QCOMPARE(m_app->GetGoodsIdByUuid(QStringLiteral("u-1")), QStringLiteral("商品"));
}

void TestCommonApp::downloadDirFallsBack_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("isDefault");
    QTest::newRow("blank") << QStringLiteral("   ") << true;
    // The %1 is filled in by the test itself, since this function runs before init has made the
    // row's folder. The path leads through a regular file, so it cannot be created.
    QTest::newRow("cannot be made") << QStringLiteral("%1/file/sub") << true;
    QTest::newRow("trimmed") << QStringLiteral("  %1/chosen  ") << false;
}

void TestCommonApp::downloadDirFallsBack()
{
    QFETCH(QString, stored);
    QFETCH(bool, isDefault);
    QVERIFY(WriteFile(m_appData->path() + QStringLiteral("/file"), "x"));
    // arg is applied only to rows with the marker, because QString warns when there is nothing to
    // replace.
    m_app->SetDownloadDir(stored.contains(QLatin1String("%1")) ? stored.arg(m_appData->path()) : stored);
    const QString expected = isDefault ? Root() + QStringLiteral("/Download")
                                       : m_appData->path() + QStringLiteral("/chosen");
    QCOMPARE(m_app->GetDownloadDir(), expected);
}

void TestCommonApp::downloadHistoryDirsOnceEach()
{
    QSettings appIni(m_app->GetAppIniFile(), QSettings::IniFormat);
    // Split at the semicolons this holds D:/a, D:/a/ and blanks, which must come down to the
    // single entry D:/a.
    appIni.setValue(QStringLiteral("HistoryDownDir"), QStringLiteral("D:/a;;D:/a/; ;"));
    appIni.sync();
    const QString oldRoot = m_appData->path() + QStringLiteral("/Tavelo Suite");
    QVERIFY(QDir().mkpath(oldRoot));
    QSettings oldSettings(oldRoot + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    // The older client's list adds D:\a, which equals D:/a once the slashes are unified, and
    // /music/b/, which loses its last slash. The merged result is D:/a followed by /music/b.
    oldSettings.setValue(QStringLiteral("DownloadFilePaths"),
                         QStringList{QStringLiteral("D:\\a"), QStringLiteral("/music/b/")});
    oldSettings.sync();
    QCOMPARE(m_app->GetDownloadHistoryDir(), (QStringList{QStringLiteral("D:/a"), QStringLiteral("/music/b")}));

    // Blank entries and the one that holds only a semicolon are dropped, and each kept folder is
    // followed by a semicolon, which gives "/x;/y;".
    m_app->SetDownloadHistoryDir(
        {QStringLiteral("/x"), QStringLiteral("  "), QStringLiteral(" ; "), QStringLiteral("/y")});
    QSettings reread(m_app->GetAppIniFile(), QSettings::IniFormat);
    QCOMPARE(reread.value(QStringLiteral("HistoryDownDir")).toString(), QStringLiteral("/x;/y;"));
}

void TestCommonApp::languageNeedsItsTable()
{
    // Before the table is filled there is no row to choose; nothing is written.
    m_app->SetLanguage(0);
    QSettings appIni(m_app->GetAppIniFile(), QSettings::IniFormat);
    QVERIFY(!appIni.contains(QStringLiteral("Language")));
}

void TestCommonApp::languageRoundTrip()
{
    m_app->InitLanguages(QStringLiteral("en"));
    QList<QPair<QString, QString>> table;
    QString uiCode;
    // Returns the chosen row and fills both arguments: the table, and the interface code that was
    // given to InitLanguages.
    QCOMPARE(m_app->GetLanguage(table, uiCode), 0);
    QCOMPARE(uiCode, QStringLiteral("en"));
    QCOMPARE(table.size(), 3);
    QCOMPARE(table.at(0).second, QStringLiteral("system"));
    QCOMPARE(table.at(1), qMakePair(QStringLiteral("简体中文"), QStringLiteral("zh_CN")));
    QCOMPARE(table.at(2), qMakePair(QStringLiteral("English"), QStringLiteral("en")));

    const struct {
        int set;
        int got;
    } cases[] = {{2, 2}, {1, 1}, {-1, 0}, {3, 0}};
    for (const auto& c : cases) {
        m_app->SetLanguage(c.set);
        QCOMPARE(m_app->GetLanguage(table, uiCode), c.got);
    }
    // An unknown stored code falls back to the first row and is written back.
    QSettings appIni(m_app->GetAppIniFile(), QSettings::IniFormat);
    appIni.setValue(QStringLiteral("Language"), QStringLiteral("fr"));
    appIni.sync();
    QCOMPARE(m_app->GetLanguage(table, uiCode), 0);
    QSettings reread(m_app->GetAppIniFile(), QSettings::IniFormat);
    QCOMPARE(reread.value(QStringLiteral("Language")).toString(), QStringLiteral("system"));
}

// Every row starts from a store that holds g/old, so storedKeys shows both what was added and that
// the old entry survived.
void TestCommonApp::mapDbRoundTrip_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("storedKeys");
    const QString old = QStringLiteral("g/old");
    QTest::newRow("grouped") << QStringLiteral("uuidgoodsid") << QStringLiteral("c0ffee") << QStringLiteral("g-7")
                             << QStringLiteral("g-7") << QStringList{old, QStringLiteral("uuidgoodsid/c0ffee")};
    // Without a group the key is stored at the top level, as plain k with no slash before it.
    QTest::newRow("bare key") << QString() << QStringLiteral("k") << QStringLiteral("v") << QStringLiteral("v")
                              << QStringList{old, QStringLiteral("k")};
    // An empty key stores nothing and reads back as empty.
    QTest::newRow("empty key") << QStringLiteral("g") << QString() << QStringLiteral("v") << QString()
                               << QStringList{old};
    // Writing an empty value does not erase: the earlier "kept" stays.
    QTest::newRow("empty value keeps old")
        << QStringLiteral("g") << QStringLiteral("old") << QString() << QStringLiteral("kept") << QStringList{old};
}

void TestCommonApp::mapDbRoundTrip()
{
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QFETCH(QStringList, storedKeys);
    m_app->SetMapValue(QStringLiteral("g"), QStringLiteral("old"), QStringLiteral("kept"));
    m_app->SetMapValue(group, key, value);
    QCOMPARE(m_app->GetMapValue(group, key), expected);
    QSettings mapDb(m_app->GetMapDbFile(), QSettings::IniFormat);
    QStringList keys = mapDb.allKeys();
    // Both lists are sorted because the order in which QSettings returns its keys is not what is
    // being tested.
    keys.sort();
    storedKeys.sort();
    QCOMPARE(keys, storedKeys);
}

// The store keeps one text per prefix, with paths joined by "|" and the newest first. Setting
// first, then second, gives second|first; setting first again moves it to the front and adds no
// second copy.
void TestCommonApp::defaultPlayFileNewestFirstOnce()
{
    const QString prefix = QStringLiteral("1234567");
    const QString first = m_appData->path() + QStringLiteral("/first.zav");
    const QString second = m_appData->path() + QStringLiteral("/second.zav");
    QVERIFY(WriteFile(first, "a") && WriteFile(second, "b"));
    // Reads the raw stored text, since GetDefaultPlayFilePath answers with one path and would hide
    // duplicates further back.
    auto stored = [&] { return m_app->GetMapValue(QStringLiteral("prefixdefaultplay"), prefix); };

    m_app->SetDefaultPlayFilePath(prefix, first);
    QCOMPARE(stored(), first);
    m_app->SetDefaultPlayFilePath(prefix, second);
    QCOMPARE(stored(), second + QLatin1Char('|') + first);
    // Setting the path that already leads must not lengthen the list; the comparison after the
    // next call would show any repeat.
    for (int i = 0; i < 3; ++i)
        m_app->SetDefaultPlayFilePath(prefix, second);
    m_app->SetDefaultPlayFilePath(prefix, first);
    QCOMPARE(stored(), first + QLatin1Char('|') + second);
    QCOMPARE(m_app->GetDefaultPlayFilePath(prefix), first);

    // Missing files and an empty prefix change nothing.
    m_app->SetDefaultPlayFilePath(prefix, m_appData->path() + QStringLiteral("/missing.zav"));
    // This path exists but is a folder, and only regular files are taken.
    m_app->SetDefaultPlayFilePath(prefix, m_appData->path());
    m_app->SetDefaultPlayFilePath(QString(), second);
    QCOMPARE(stored(), first + QLatin1Char('|') + second);
    QVERIFY(m_app->GetDefaultPlayFilePath(QString()).isEmpty());

    // Reading skips paths whose file is gone: with first deleted the answer is second, and with
    // both deleted it is empty.
    QVERIFY(QFile::remove(first));
    QCOMPARE(m_app->GetDefaultPlayFilePath(prefix), second);
    QVERIFY(QFile::remove(second));
    QVERIFY(m_app->GetDefaultPlayFilePath(prefix).isEmpty());
}

void TestCommonApp::lineListRoundTrip()
{
    const QString name = m_app->GetDownloadingListFile(QStringLiteral("SN0001"));
    // The name is built from the serial number alone and is relative to the DB folder, as the list
    // functions expect.
    QCOMPARE(name, QStringLiteral("SN0001.downloading.list"));
    QStringList lines{QStringLiteral("untouched")};
    QVERIFY(!m_app->ReadDbList(name, lines));
    // A failed read leaves the caller's list as it was, so callers must check the result and not
    // the contents.
    QCOMPARE(lines, QStringList{QStringLiteral("untouched")});

    QVERIFY(m_app->AppendDbListLine(name, QStringLiteral("g1")));
    QVERIFY(m_app->AppendDbListLine(name, QStringLiteral("书2")));
    const QString path = Root() + QStringLiteral("/DB/") + name;
    // On disk the list is UTF-8, and every line, including the last, ends in a carriage return and
    // a line feed.
    QCOMPARE(ReadFile(path), QStringLiteral("g1\r\n书2\r\n").toUtf8());
    QVERIFY(m_app->ReadDbList(name, lines));
    QCOMPARE(lines, (QStringList{QStringLiteral("g1"), QStringLiteral("书2")}));

    QVERIFY(m_app->WriteDbList(name, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")}));
    // Removes every equal line, not just the first: x, y, x becomes y.
    QVERIFY(m_app->RemoveDbListLine(name, QStringLiteral("x")));
    QCOMPARE(ReadFile(path), QByteArray("y\r\n"));
    QVERIFY(m_app->RemoveDbListLine(name, QStringLiteral("y")));
    // Removing the last line leaves an empty list that can still be read, unlike a list that does
    // not exist, for which reading fails.
    QVERIFY(m_app->ReadDbList(name, lines));
    QVERIFY(lines.isEmpty());
    // Removing from a missing list fails and must not create the file.
    QVERIFY(!m_app->RemoveDbListLine(QStringLiteral("absent.list"), QStringLiteral("y")));
    QVERIFY(!QFileInfo::exists(Root() + QStringLiteral("/DB/absent.list")));
}

// An added line rewrites the list aside and renames it over the old one (a new inode), and
// clears temporaries that a killed writer left.
void TestCommonApp::lineListLinesAreAddedByReplacement()
{
    const QString name = QStringLiteral("replace.list");
    const QString path = Root() + QStringLiteral("/DB/") + name;
    QVERIFY(m_app->AppendDbListLine(name, QStringLiteral("a")));
    // Imitates the leftover of a killed writer: the list's own name followed by a dot and six
    // characters.
    QFile stale(path + QStringLiteral(".Xy12Zw"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("torn");
    stale.close();
    // The word struct is needed because stat is also the name of the function called below.
    struct stat before {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    QVERIFY(m_app->AppendDbListLine(name, QStringLiteral("b")));
    struct stat after {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // While the list is replaced, the old and the new file exist side by side, so their inode
    // numbers must differ; a write in place would keep the number.
    QVERIFY(before.st_ino != after.st_ino);
    QCOMPARE(ReadFile(path), QByteArray("a\r\nb\r\n"));
    QVERIFY(!stale.exists());
    QCOMPARE(QDir(Root() + QStringLiteral("/DB")).entryList(QDir::Files), QStringList{name});
}

void TestCommonApp::refusedLineListNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    // Each character that Windows forbids in file names, both slashes among them, is tried in the
    // middle of a name, so that one of them gives a\b.
    for (const char* ch : {"\\", "/", ":", "*", "?", "\"", "<", ">", "|"})
        QTest::newRow(ch) << QStringLiteral("a%1b").arg(QLatin1String(ch));
    QTest::newRow("parent") << QStringLiteral("..");
    // Joined to the DB folder, this would reach app.ini in the Config folder next to it.
    QTest::newRow("climbs out") << QStringLiteral("../Config/app.ini");
}

void TestCommonApp::refusedLineListNames()
{
    QFETCH(QString, name);
    // Asking for the folder creates it, so the listing below looks at a real folder that has to be
    // empty.
    const QString db = m_app->GetDBDir();
    QStringList lines{QStringLiteral("kept")};
    QVERIFY(!m_app->AppendDbListLine(name, QStringLiteral("line")));
    QVERIFY(!m_app->WriteDbList(name, {QStringLiteral("line")}));
    QVERIFY(!m_app->ReadDbList(name, lines));
    QVERIFY(!m_app->RemoveDbListLine(name, QStringLiteral("line")));
    QCOMPARE(lines, QStringList{QStringLiteral("kept")});
    // Hidden entries count as well, so a refused write may not even leave a temporary behind.
    QVERIFY(QDir(db).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    QVERIFY(!QFileInfo::exists(Root() + QStringLiteral("/Config/app.ini")));
}

void TestCommonApp::userAndInstanceFolders()
{
    const QString users = Root() + QStringLiteral("/Users");
    // With no user set, the shared Users folder is the answer, but there is no user.ini, since
    // that belongs to one user.
    QCOMPARE(m_app->GetUserDir(), users);
    QVERIFY(m_app->GetUserIniFile().isEmpty());

    m_app->SetCurrentUser(QStringLiteral("anna"));
    QCOMPARE(m_app->GetUserDir(), users + QStringLiteral("/anna"));
    QVERIFY(QFileInfo(users + QStringLiteral("/anna")).isDir());
    QCOMPARE(m_app->GetUserIniFile(), users + QStringLiteral("/anna/user.ini"));
    m_app->SetCurrentUser(QStringLiteral("../escape"));
    QVERIFY(m_app->GetUserDir().isEmpty());
    QVERIFY(m_app->GetUserIniFile().isEmpty());
    // Users/../escape would be this folder; the name must be refused before anything is made.
    QVERIFY(!QFileInfo::exists(Root() + QStringLiteral("/escape")));

    const QString crash = Root() + QStringLiteral("/Crash");
    QVERIFY(m_app->GetInstanceDir().isEmpty());
    m_app->SetInstanceName(QStringLiteral("run1"));
    // Unlike a user's folder, an instance folder is not created on request: the answer stays empty
    // until the folder exists under Crash.
    QVERIFY(m_app->GetInstanceDir().isEmpty());
    QVERIFY(QDir().mkpath(crash + QStringLiteral("/run1")));
    QVERIFY(QDir().mkpath(crash + QStringLiteral("/run0")));
    QCOMPARE(m_app->GetInstanceDir(), crash + QStringLiteral("/run1"));
    // A name passed in takes precedence over the current instance run1.
    QCOMPARE(m_app->GetInstanceDir(QStringLiteral("run0")), crash + QStringLiteral("/run0"));
    QVERIFY(m_app->GetInstanceDir(QStringLiteral("..")).isEmpty());

    // Other configuration files start empty; server.ini is the only one with a source.
    QCOMPARE(m_app->GetHotAreaIniFile(), Root() + QStringLiteral("/Config/hotarea.ini"));
    QCOMPARE(QFileInfo(m_app->GetInstanceIniFile()).size(), 0);
}

void TestCommonApp::runTimeValuesAcrossThreads()
{
    // Other code may already have stored cookies in the shared object, so the test counts from
    // here.
    const int before = m_app->GetCookies().size();
    const int perThread = 200;
    const QStringList users{QStringLiteral("u1"), QStringLiteral("u2")};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(QThread::create([this, t, perThread, users] {
            for (int i = 0; i < perThread; ++i) {
                // Each pair of thread and loop number occurs once, so no cookie can replace
                // another and 4 times 200 makes 800 new ones.
                m_app->AddCookie(QNetworkCookie(QByteArray::number(t), QByteArray::number(i)));
                m_app->SetCurrentUser(users.at(i % 2));
                const QString user = m_app->GetCurrentUser();
                // Another thread may have switched the user in between, so either name is right;
                // anything else would be a half-written string.
                if (!users.contains(user))
                    qFatal("torn user name");
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        QVERIFY(thread->wait(60000));
    QCOMPARE(m_app->GetCookies().size(), before + 4 * perThread);

    // Callers that hold the store's lock around AddCookie do not deadlock.
    {
        // Holds the lock in the same thread that calls AddCookie, so a lock that could not be
        // taken again by its owner would block here for good.
        QMutexLocker lock(m_app->GetMutex());
        m_app->AddCookie(QNetworkCookie("held", "1"));
    }
    QCOMPARE(m_app->GetCookies().last().name(), QByteArray("held"));
}

// Starts a QCoreApplication without a GUI, which is enough for the application paths used here and
// needs no display.
QTEST_GUILESS_MAIN(TestCommonApp)
#include "TestCommonApp.moc"
