// Small settings files written without QSettings: the same bytes QSettings writes, and anything
// else left to QSettings untouched.
#include "platform/qt/SmallIni.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Qt Test calls the private slots by itself. A slot with a partner ending in _data runs once for
// each row that partner adds and fetches the row's columns by name.
class TestSmallIni : public QObject
{
    Q_OBJECT
private slots:
    void writesWhatQSettingsWrites_data();
    void writesWhatQSettingsWrites();
    void reads_data();
    void reads();
    void keepsTheModeAndMakesTheFolder();
    void refusesALink();
};

namespace {
// A key without a group: in an INI file QSettings keeps it under [General].
const QString kKey = QStringLiteral("Instance");
// Stands for no file at all, in the rows as well as in what ReadBytes returns, so that a missing
// file and an empty one stay apart.
const QByteArray kMissing = "<missing>";

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : kMissing;
}

void Put(const QString& path, const QByteArray& content)
{
    // Removed first, so that a row for a missing file really finds none and no mode or link stays
    // from before. A failed check below ends only this helper, not the test that called it.
    QFile::remove(path);
    if (content == kMissing)
        return;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// What QSettings makes of the same file: the value set, or the key removed when value is null.
QByteArray ByQSettings(const QString& path, const QByteArray& before, const QString& value)
{
    Put(path, before);
    {
        // The inner block matters: QSettings writes its changes at the latest when it is
        // destroyed, and the bytes are read right after that.
        QSettings ini(path, QSettings::IniFormat);
        ini.setIniCodec("UTF-8");
        if (value.isNull())
            ini.remove(kKey);
        else
            ini.setValue(kKey, value);
    }
    return ReadBytes(path);
}
} // namespace

void TestSmallIni::writesWhatQSettingsWrites_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("value"); // null: the key is removed
    QTest::addColumn<bool>("small");
    const QString name = QStringLiteral("2026_12_28_11_52_20_DEolBO");
    const QByteArray one = "[General]\nInstance=2020_01_01_00_00_00_aaaaaa\n";
    QTest::newRow("missing file") << kMissing << name << true;
    QTest::newRow("empty file") << QByteArray() << name << true;
    QTest::newRow("the same key") << one << name << true;
    // An empty but non-null string: the key is written with no value. The null QString() of the
    // removal rows takes the other path.
    QTest::newRow("empty value") << QByteArray() << QStringLiteral("") << true;
    QTest::newRow("hex id") << kMissing << QStringLiteral("0188a74c31cd4d27a939efd0358d6936") << true;
    QTest::newRow("removed") << one << QString() << true;
    QTest::newRow("removed from nothing") << kMissing << QString() << true;
    // From here on the small writer must decline. First come files that hold more than the one
    // plain key, where a rewrite could lose something, then values it leaves to QSettings although
    // there is no file yet.
    QTest::newRow("another key") << QByteArray("[General]\nLanguage=en\n") << name << false;
    QTest::newRow("two keys") << QByteArray(one + "Other=1\n") << name << false;
    QTest::newRow("another group") << QByteArray("[url]\nInstance=x\n") << name << false;
    QTest::newRow("a comment") << QByteArray(";note\n" + one) << name << false;
    QTest::newRow("CRLF") << QByteArray("[General]\r\nInstance=x\r\n") << name << false;
    QTest::newRow("quoted stored value") << QByteArray("[General]\nInstance=\"a b\"\n") << name << false;
    QTest::newRow("space") << kMissing << QStringLiteral("a b") << false;
    QTest::newRow("equals") << kMissing << QStringLiteral("a=b") << false;
    // QSettings doubles a leading @ when it stores a string, so writing the value as it stands
    // would give other bytes.
    QTest::newRow("at sign") << kMissing << QStringLiteral("@x") << false;
    QTest::newRow("non-ASCII") << kMissing << QStringLiteral("\u00e9t\u00e9") << false;
    QTest::newRow("backslash") << kMissing << QStringLiteral("a\\b") << false;
}

void TestSmallIni::writesWhatQSettingsWrites()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, value);
    QFETCH(bool, small);
    QTemporaryDir dir;
    const QString expectedPath = dir.filePath(QStringLiteral("expected.ini"));
    // QSettings itself supplies the expected bytes, from the same start content in a second file,
    // so no row has to spell out the format.
    const QByteArray expected = ByQSettings(expectedPath, before, value);
    const QString path = dir.filePath(QStringLiteral("small.ini"));
    Put(path, before);
    // Null chooses removal here just as in ByQSettings, so both sides carry out the same change.
    const bool written = value.isNull() ? platform::RemoveFromSmallIni(path, kKey)
                                        : platform::WriteSmallIni(path, kKey, value);
    QCOMPARE(written, small);
    // A refusal must leave the file exactly as it was, and a missing file must stay missing, so
    // that QSettings can take over.
    QCOMPARE(ReadBytes(path), small ? expected : before);
    // No temporaries stay beside it.
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("small.ini.*")}, QDir::Files | QDir::Hidden).isEmpty());
}

void TestSmallIni::reads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("small");
    QTest::addColumn<QString>("value");
    // No file is a plain answer and not a refusal: the read succeeds with an empty value.
    QTest::newRow("missing") << kMissing << true << QString();
    QTest::newRow("empty") << QByteArray() << true << QString();
    QTest::newRow("the key") << QByteArray("[General]\nInstance=run_1\n") << true << QStringLiteral("run_1");
    // Reading is more lenient than writing: a single other key means that the wanted one is
    // absent, while the writer declines the same file.
    QTest::newRow("another key") << QByteArray("[General]\nLanguage=en\n") << true << QString();
    QTest::newRow("quoted") << QByteArray("[General]\nInstance=\"a,b\"\n") << false << QString();
    QTest::newRow("more keys") << QByteArray("[General]\nA=1\nInstance=x\n") << false << QString();
}

void TestSmallIni::reads()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, small);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.ini"));
    Put(path, content);
    // Must be overwritten whenever the read succeeds, also when the key is not there. After a
    // refusal the value is not looked at.
    QString read = QStringLiteral("stale");
    QCOMPARE(platform::ReadSmallIni(path, kKey, &read), small);
    if (small) {
        QCOMPARE(read, value);
        // The row's value is checked against QSettings too, so a wrong expectation in the table
        // would show.
        QCOMPARE(read, QSettings(path, QSettings::IniFormat).value(kKey).toString());
    }
}

// As QSettings does: an existing file keeps its mode, a missing folder is made.
void TestSmallIni::keepsTheModeAndMakesTheFolder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.ini"));
    Put(path, QByteArray());
    // The file is made with a mode that depends on the umask, so a known one is set before the
    // write that has to keep it.
    QVERIFY(chmod(QFile::encodeName(path).constData(), 0600) == 0);
    QVERIFY(platform::WriteSmallIni(path, kKey, QStringLiteral("x")));
    struct stat st {
    };
    QVERIFY(stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, 0600u);
    // The folder in this path does not exist yet, so the write has to make it before the file.
    const QString nested = dir.filePath(QStringLiteral("Korvane/Tavelo.conf"));
    QVERIFY(platform::WriteSmallIni(nested, QStringLiteral("ClientUUID"), QStringLiteral("ab12")));
    QCOMPARE(QSettings(nested, QSettings::IniFormat).value(QStringLiteral("ClientUUID")).toString(),
             QStringLiteral("ab12"));
}

// The rename would put a file where the link was: left to QSettings.
void TestSmallIni::refusesALink()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.ini"));
    // An empty regular file is accepted for reading and writing in the rows above, so here only
    // the link can be the cause of the refusal.
    Put(target, QByteArray());
    const QString path = dir.filePath(QStringLiteral("instance.ini"));
    QVERIFY(QFile::link(target, path));
    QString value;
    QVERIFY(!platform::ReadSmallIni(path, kKey, &value));
    QVERIFY(!platform::WriteSmallIni(path, kKey, QStringLiteral("x")));
    // The refusal has to come before anything is renamed over the path.
    QVERIFY(QFileInfo(path).isSymLink());
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestSmallIni)
#include "TestSmallIni.moc"
