/*
 * Checks that TLoginManager brings the remembered users back after a restart and that their
 * passwords reach the disk only in sealed form. It also covers damaged user files, key files that
 * are refused and a save that fails. A restart is a Shutdown() followed by a new Instance(), which
 * reads users.data again. The helpers read and write that file directly, as JSON wrapped in
 * Base64. Both files lie in the folders of the process-wide TCommonApp, so init() deletes them
 * before each row.
 */
#include "app/TCommonApp.h"
#include "library/TLoginManager.h"
#include "platform/UserDataProtection.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Read and write rights of everyone but the owner. A file's permissions masked with this must be
// empty.
const QFileDevice::Permissions kShared = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                         | QFileDevice::WriteOther;
// Holds the warnings since the last init(), from whatever code in the process gave them.
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

// Passes each message on to the handler that was there before, so the normal test output is kept.
void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings.append(text);
    g_previous(type, context, text);
}

QString UsersFile()
{
    return TCommonApp::Instance()->GetUsersDir() + QStringLiteral("/users.data");
}

QString KeyFile()
{
    return TCommonApp::Instance()->GetConfigDir() + QStringLiteral("/users.key");
}

// Asks for the instance each time. A pointer kept over Restart() would name the one that
// Shutdown() has ended.
TLoginManager* Login()
{
    return TLoginManager::Instance();
}

// Asks for the new instance at once, so the file is read here and warnings of the load are in
// g_warnings when this returns.
void Restart()
{
    TLoginManager::Shutdown();
    Login();
}

TUserInfo User(const char* name, const char* password, bool remember, bool autoLogin, const char* id)
{
    TUserInfo user;
    user.userName = QString::fromUtf8(name);
    user.password = QString::fromUtf8(password);
    user.rememberPassword = remember;
    user.autoLogin = autoLogin;
    user.userId = QString::fromUtf8(id);
    return user;
}

// A missing file and one that cannot be opened both give an empty array.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject Decoded()
{
    return QJsonDocument::fromJson(QByteArray::fromBase64(ReadAll(UsersFile()))).object();
}

// Removes the old file first, so that its permissions, or a link in its place, do not carry over
// to the new one.
bool WriteText(const QString& path, const QByteArray& content)
{
    QFile::remove(path);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray Encoded(const QJsonObject& root)
{
    return QJsonDocument(root).toJson().toBase64();
}

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

// Takes the password as it will stand in the file, so a row can store it plain or sealed.
QJsonObject Entry(const QString& name, const QString& password)
{
    return {{L("userName"), name}, {L("password"), password}, {L("rememberPassword"), true}, {L("autoLogin"), false}};
}

} // namespace

Q_DECLARE_METATYPE(std::function<void()>)

// The remembered users and the sealer of their passwords.
class TestLoginManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void sealerRoundTripAndTamper();
    void threeKindsOfUsersAfterARestart();
    void loadingRows_data();
    void loadingRows();
    void unsafeKeyFileWritesNoPassword_data();
    void unsafeKeyFileWritesNoPassword();
    void failedSaveLeavesTheOldFile();
    void currentUserAndFlags();
};

void TestLoginManager::initTestCase()
{
    g_previous = qInstallMessageHandler(Capture);
    QVERIFY(!TCommonApp::Instance()->GetUsersDir().isEmpty());
    // WriteText() creates files but no folders, so both folders have to exist before the first
    // test.
    QVERIFY(QDir().mkpath(TCommonApp::Instance()->GetUsersDir()));
    QVERIFY(QDir().mkpath(TCommonApp::Instance()->GetConfigDir()));
}

// Ends the instance before the files are deleted. Users it still held in memory would otherwise be
// carried into the next row.
void TestLoginManager::init()
{
    TLoginManager::Shutdown();
    QFile::remove(UsersFile());
    QFile::remove(KeyFile());
    g_warnings.clear();
}

void TestLoginManager::cleanupTestCase()
{
    TLoginManager::Shutdown();
    qInstallMessageHandler(g_previous);
}

void TestLoginManager::sealerRoundTripAndTamper()
{
    const QString key = KeyFile();
    const QByteArray text = QStringLiteral("pässwörd").toUtf8();
    QString first;
    QString second;
    // init() has removed the key file, so this first call also has to create it. Its permissions
    // are checked below.
    QVERIFY(platform::SealForUser(key, text, &first));
    QVERIFY(platform::SealForUser(key, text, &second));
    // Sealing the same text twice gives different results, so the file does not show that two
    // users share a password.
    QVERIFY(first != second);
    QCOMPARE(QFileInfo(key).permissions() & kShared, QFileDevice::Permissions());
    QByteArray plain;
    QCOMPARE(platform::UnsealForUser(key, first, &plain), platform::EUnseal::Opened);
    QCOMPARE(plain, text);

    QByteArray blob = QByteArray::fromBase64(first.toLatin1());
    QByteArray flipped = blob;
    // Changes a single bit, 20 bytes before the end. One wrong bit is enough to make the opening
    // fail.
    flipped[flipped.size() - 20] = char(flipped[flipped.size() - 20] ^ 1);
    QCOMPARE(platform::UnsealForUser(key, QString::fromLatin1(flipped.toBase64()), &plain), platform::EUnseal::Failed);
    // The variable still held the text from the successful call above, so a failed call has to
    // empty it.
    QVERIFY(plain.isEmpty());
    const QString cut = QString::fromLatin1(blob.left(blob.size() - 1).toBase64());
    QCOMPARE(platform::UnsealForUser(key, cut, &plain), platform::EUnseal::Failed);
    QTemporaryDir other;
    // There is no key at this path yet. That counts as Failed, not as NotSealed, since the text
    // does have the form of a seal.
    QCOMPARE(platform::UnsealForUser(other.filePath(L("k")), first, &plain), platform::EUnseal::Failed);
    QString foreign;
    QVERIFY(platform::SealForUser(other.filePath(L("k")), text, &foreign));
    QCOMPARE(platform::UnsealForUser(key, foreign, &plain), platform::EUnseal::Failed);
    // Text that is no seal at all has its own result. It lets a plain password be told from a
    // sealed one that cannot be opened.
    QCOMPARE(platform::UnsealForUser(key, QStringLiteral("plain"), &plain), platform::EUnseal::NotSealed);
}

// Carol has no remembered password, alice has one with auto-login, and bob has one without it.
void TestLoginManager::threeKindsOfUsersAfterARestart()
{
    Login()->SetCurrentUser(User("carol", "c-secret", false, false, "u3"));
    Login()->SetCurrentUser(User("alice", "a-secret", true, true, "u1"));
    Login()->SetCurrentUser(User("bob", "b-secret", true, false, "u2"));
    QFileInfo info(UsersFile());
    QCOMPARE(info.permissions() & kShared, QFileDevice::Permissions());
    const QByteArray raw = QByteArray::fromBase64(ReadAll(UsersFile()));
    for (const char* secret : {"a-secret", "b-secret", "c-secret"}) {
        QVERIFY(!raw.contains(secret));
        // The file is Base64 outside and JSON inside. A password that was merely encoded once more
        // would pass the check above but not this one.
        QVERIFY(!raw.contains(QByteArray(secret).toBase64()));
    }
    // The user id is not stored, which is why it is empty for every user after the restart.
    QVERIFY(!raw.contains("userId"));
    const QJsonArray users = Decoded().value(L("users")).toArray();
    QCOMPARE(users.size(), 3);
    // The users were set in the order carol, alice, bob but stand in the file with alice first and
    // carol last. The last login is kept apart from that order and is bob.
    QCOMPARE(users.at(0).toObject().value(L("userName")).toString(), QStringLiteral("alice"));
    QCOMPARE(users.at(2).toObject().value(L("userName")).toString(), QStringLiteral("carol"));

    Restart();
    TUserInfo last;
    QVERIFY(Login()->GetLastLoginUserInfo(&last));
    QCOMPARE(last.userName, QStringLiteral("bob"));
    struct TExpected {
        const char* name;
        const char* password;
        bool remember;
        bool autoLogin;
    };
    for (const TExpected& e : {TExpected{"alice", "a-secret", true, true}, TExpected{"bob", "b-secret", true, false},
                               TExpected{"carol", "", false, false}}) {
        TUserInfo user;
        QVERIFY(Login()->GetUserInfo(L(e.name), &user));
        QCOMPARE(user.password, QString::fromUtf8(e.password));
        QCOMPARE(user.rememberPassword, e.remember);
        QCOMPARE(user.autoLogin, e.autoLogin);
        QVERIFY(user.userId.isEmpty());
    }
    QVERIFY(g_warnings.isEmpty());
}

void TestLoginManager::loadingRows_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("firstPassword");
    QTest::addColumn<int>("warnings");

    QTemporaryDir otherKey;
    QString foreign;
    // Sealed with a key in a folder that is gone when this function returns, so no row can open
    // it.
    platform::SealForUser(otherKey.filePath(L("k")), "secret", &foreign);

    const QJsonArray two{Entry(L("ann"), L("one")), Entry(L("ann"), L("two"))};
    QTest::newRow("no file") << QByteArray() << QStringList() << QString() << QString() << 0;
    QTest::newRow("not Base64") << QByteArray("%%%not base64%%%") << QStringList() << QString() << QString() << 0;
    QTest::newRow("users not an array") << Encoded({{L("lastLoginUserName"), L("ann")}, {L("users"), QJsonObject()}})
                                        << QStringList() << QString() << QString() << 0;
    // The number 5 in place of a user still gives an entry, with an empty name and password.
    QTest::newRow("element not an object")
        << Encoded({{L("users"), QJsonArray{5}}}) << QStringList{QString()} << QString() << QString() << 0;
    QTest::newRow("duplicate, the later wins") << Encoded({{L("lastLoginUserName"), L("ann")}, {L("users"), two}})
                                               << QStringList{L("ann")} << L("ann") << L("two") << 0;
    // A last login that matches no user counts as none, while ann is still loaded.
    QTest::newRow("last names nobody") << Encoded(
        {{L("lastLoginUserName"), L("zed")}, {L("users"), QJsonArray{Entry(L("ann"), L("pw"))}}})
                                       << QStringList{L("ann")} << QString() << L("pw") << 0;
    // A password that cannot be opened costs one warning and is left empty. The user and the last
    // login remain.
    QTest::newRow("another key's seal") << Encoded(
        {{L("lastLoginUserName"), L("ann")}, {L("users"), QJsonArray{Entry(L("ann"), foreign)}}})
                                        << QStringList{L("ann")} << L("ann") << QString() << 1;
}

void TestLoginManager::loadingRows()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);
    QFETCH(QString, last);
    QFETCH(QString, firstPassword);
    QFETCH(int, warnings);
    // The row without content writes nothing, so the load meets a missing file and not an empty
    // one.
    if (!content.isEmpty())
        QVERIFY(WriteText(UsersFile(), content));
    Restart();
    TUserInfo user;
    QCOMPARE(Login()->GetLastLoginUserInfo(&user), !last.isEmpty());
    QCOMPARE(user.userName, last);
    // Each row lists one name at most, so after the loop user holds the entry whose password is
    // compared below.
    for (const QString& name : names)
        QVERIFY(Login()->GetUserInfo(name, &user));
    if (!names.isEmpty())
        QCOMPARE(user.password, firstPassword);
    QVERIFY(!Login()->GetUserInfo(QStringLiteral("nobody"), &user));
    QCOMPARE(g_warnings.size(), warnings);
    // Only the row whose last login names nobody has this password, so the resave is checked once.
    if (firstPassword == QLatin1String("pw")) {
        // A plain password of an older file is sealed on the next save.
        Login()->SetCurrentUser(User("ann", "pw", true, false, "u1"));
        const QString stored = Decoded().value(L("users")).toArray().at(0).toObject().value(L("password")).toString();
        QByteArray plain;
        QCOMPARE(platform::UnsealForUser(KeyFile(), stored, &plain), platform::EUnseal::Opened);
        QCOMPARE(plain, QByteArray("pw"));
    }
}

void TestLoginManager::unsafeKeyFileWritesNoPassword_data()
{
    QTest::addColumn<bool>("symlink");
    QTest::newRow("0644") << false;
    QTest::newRow("symlink") << true;
}

void TestLoginManager::unsafeKeyFileWritesNoPassword()
{
    QFETCH(bool, symlink);
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(L("key"));
    // With a link the 32 bytes go to the target elsewhere, otherwise to the key file itself.
    QVERIFY(WriteText(symlink ? target : KeyFile(), QByteArray(32, 'k')));
    // The hex digits of Qt's permission flags stand for owner, user, group and others, so 0x6644
    // is the mode 0644 of the row's name.
    if (symlink)
        QVERIFY(QFile::link(target, KeyFile()));
    else
        QVERIFY(QFile::setPermissions(KeyFile(), QFileDevice::Permissions(0x6644)));
    Login()->SetCurrentUser(User("ann", "pw", true, false, "u1"));
    // The login is still saved, but with an empty password. One warning tells of it and does not
    // contain the password.
    QCOMPARE(Decoded().value(L("users")).toArray().at(0).toObject().value(L("password")).toString(), QString());
    QCOMPARE(g_warnings.size(), 1);
    QVERIFY(!g_warnings.first().contains(L("pw")));
    // The refused key keeps its content: it is neither replaced nor written through the link.
    QCOMPARE(ReadAll(symlink ? target : KeyFile()), QByteArray(32, 'k'));
}

void TestLoginManager::failedSaveLeavesTheOldFile()
{
    // Fifty entries make the file far larger than the 512 bytes allowed below, so the next save is
    // bound to hit the limit.
    QJsonArray users;
    for (int i = 0; i < 50; ++i)
        users.append(Entry(QStringLiteral("user%1").arg(i, 3, 10, QLatin1Char('0')), QString()));
    QVERIFY(WriteText(UsersFile(), Encoded({{L("users"), users}})));
    QVERIFY(QFile::setPermissions(UsersFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QByteArray before = ReadAll(UsersFile());
    Restart();
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without special rights.
    rlimit low = saved;
    low.rlim_cur = 512;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &low), 0);
    Login()->SetCurrentUser(User("zoe", "pw", true, true, "u9"));
    // Put back before the comparison, because the limit holds for every file the process writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(ReadAll(UsersFile()), before);
}

void TestLoginManager::currentUserAndFlags()
{
    QSignalSpy status(Login(), &TLoginManager::LoginStatusChanged);
    Login()->SetLoginStatus(LoginAnonymous);
    Login()->SetLoginStatus(LoginAnonymous);
    // The signal comes with each call, also when the status stays the same. The spy has to be read
    // before Restart() ends the instance it watches.
    QCOMPARE(status.count(), 2);
    QCOMPARE(Login()->GetLoginStatus(), LoginAnonymous);

    // Without a user id nothing is remembered, and auto-login cannot be switched.
    Login()->SetCurrentUser(User("ann", "pw", true, false, ""));
    QVERIFY(!QFile::exists(UsersFile()));
    Login()->SetAutoLogin(true);
    QVERIFY(!Login()->GetCurrentUser().autoLogin);
    QVERIFY(!QFile::exists(UsersFile()));

    // An auto-login start saves once the answer's id arrives, into the same entry.
    Login()->SetUserId(QStringLiteral("u1"));
    // The id alone caused this save, using the name and password set before it. Auto-login can be
    // switched from here on.
    QCOMPARE(Decoded().value(L("users")).toArray().size(), 1);
    Login()->SetAutoLogin(true);
    Restart();
    TUserInfo user;
    QVERIFY(Login()->GetLastLoginUserInfo(&user));
    QVERIFY(user.autoLogin);
    // The loaded user has no id, as the file does not hold one. The id set next leads back to
    // ann's entry, so the file still has one user at the end.
    Login()->SetCurrentUser(user);
    Login()->SetUserId(QStringLiteral("u1"));
    Login()->SetAutoLogin(false);
    Restart();
    QVERIFY(Login()->GetUserInfo(QStringLiteral("ann"), &user));
    QVERIFY(!user.autoLogin);
    QCOMPARE(user.password, QStringLiteral("pw"));
    QCOMPARE(Decoded().value(L("users")).toArray().size(), 1);

    Login()->SetManualLogin(true);
    // Reading the flag also clears it, so a manual login is reported once.
    QVERIFY(Login()->TakeManualLogin());
    QVERIFY(!Login()->TakeManualLogin());
}

QTEST_GUILESS_MAIN(TestLoginManager)
#include "TestLoginManager.moc"
