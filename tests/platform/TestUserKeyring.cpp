/*
 * Seals and unseals short values through platform::SealForUser and UnsealForUser and checks where
 * the 32-byte key behind them ends up. One environment variable splits the cases: without it only
 * the key file case runs, with it only the two keyring cases, so covering all of them takes two
 * runs of the program. A message handler installed before the first case gathers log texts for the
 * whole run, and the cases count one particular notice in that shared list.
 */
#include "platform/UserDataProtection.h"
#include "platform/UserKeyring.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The users' sealing key: in a real GNOME Keyring on a session bus of its own (run through
// with_keyring.sh), or in its 0600 file where no Secret Service answers.
class TestUserKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyFileWithoutBus();
    void freshKeyGoesToTheKeyring();
    void keyFileMovesIntoTheKeyring();

private:
    // Only the presence of the variable counts; set to an empty text it still selects the keyring
    // cases.
    static bool WithKeyring() { return qEnvironmentVariableIsSet("TAVELO_TEST_KEYRING"); }
    static int NoServiceLines();
    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& text);
    static QStringList s_messages;
    static QtMessageHandler s_previous;
};

QStringList TestUserKeyring::s_messages;
QtMessageHandler TestUserKeyring::s_previous = nullptr;

void TestUserKeyring::Collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    s_messages.append(text);
    // Hands the message on, so the handler that was in place before still sees it.
    s_previous(type, context, text);
}

int TestUserKeyring::NoServiceLines()
{
    // Matches the phrase anywhere in a message and counts over the whole run, as the list is not
    // cleared between cases. If the logged wording changes, change it here too, or the check for 0
    // would pass without proving anything.
    return s_messages.filter(QStringLiteral("no Secret Service answers on the session bus")).size();
}

void TestUserKeyring::initTestCase()
{
    s_previous = qInstallMessageHandler(&TestUserKeyring::Collect);
}

void TestUserKeyring::keyFileWithoutBus()
{
    if (WithKeyring())
        QSKIP("runs without a session bus");
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("users.key"));
    QString first;
    QString second;
    QVERIFY(platform::SealForUser(keyFile, "secret", &first));
    QVERIFY(platform::SealForUser(keyFile, "other", &second));
    QCOMPARE(QFile(keyFile).size(), qint64(32));
    // Qt reports mode 0600 twice for a file the process itself owns, as the Owner flags and as the
    // User flags, so the expected value needs both pairs.
    QCOMPARE(QFile::permissions(keyFile), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QByteArray plain;
    QCOMPARE(platform::UnsealForUser(keyFile, first, &plain), platform::EUnseal::Opened);
    QCOMPARE(plain, QByteArray("secret"));
    QCOMPARE(NoServiceLines(), 1); // said once, not per seal
}

void TestUserKeyring::freshKeyGoesToTheKeyring()
{
    if (!WithKeyring())
        QSKIP("needs with_keyring.sh");
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("users.key"));
    QString sealed;
    QVERIFY(platform::SealForUser(keyFile, "secret", &sealed));
    QVERIFY(!QFile::exists(keyFile));
    std::string stored;
    // The keyring entry is found by the encoded path of the key file, which ties it to this one
    // data folder.
    QCOMPARE(platform::KeyringLookup(QFile::encodeName(keyFile).toStdString(), &stored), platform::EKeyring::Found);
    // The keyring holds the key as hex text, two characters for each of the 32 bytes, while the
    // key file holds the raw bytes.
    QCOMPARE(stored.size(), size_t(64));
    QByteArray plain;
    QCOMPARE(platform::UnsealForUser(keyFile, sealed, &plain), platform::EUnseal::Opened);
    QCOMPARE(plain, QByteArray("secret"));
    // Another data folder has a key of its own.
    QTemporaryDir other;
    QCOMPARE(platform::UnsealForUser(other.filePath(QStringLiteral("users.key")), sealed, &plain),
             platform::EUnseal::Failed);
    QCOMPARE(NoServiceLines(), 0);
}

void TestUserKeyring::keyFileMovesIntoTheKeyring()
{
    if (!WithKeyring())
        QSKIP("needs with_keyring.sh");
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("users.key"));
    // A key file of an earlier version, and a value sealed under it (the same bytes the file
    // holds: AES-GCM under a known key).
    const QByteArray key(32, 'k');
    {
        QFile file(keyFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(key), qint64(32));
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    const std::string id = QFile::encodeName(keyFile).toStdString();
    std::string stored;
    // Nothing may be stored under this id yet, or the Found below would not prove that sealing
    // moved the key.
    QCOMPARE(platform::KeyringLookup(id, &stored), platform::EKeyring::Missing);
    QString sealed;
    QVERIFY(platform::SealForUser(keyFile, "remembered", &sealed));
    QVERIFY(!QFile::exists(keyFile));
    QCOMPARE(platform::KeyringLookup(id, &stored), platform::EKeyring::Found);
    // Each 'k' is 0x6b, so the entry must read "6b" 32 times: the old key itself was moved, not
    // replaced by a fresh one.
    QCOMPARE(QByteArray::fromStdString(stored), key.toHex());
    QByteArray plain;
    QCOMPARE(platform::UnsealForUser(keyFile, sealed, &plain), platform::EUnseal::Opened);
    QCOMPARE(plain, QByteArray("remembered"));
    QVERIFY(platform::KeyringRemove(id));
    // The file and the keyring entry are both gone now. A key still held in memory would open the
    // value, so Failed is expected only if the key is looked up again.
    QCOMPARE(platform::UnsealForUser(keyFile, sealed, &plain), platform::EUnseal::Failed);
}

QTEST_GUILESS_MAIN(TestUserKeyring)
#include "TestUserKeyring.moc"
