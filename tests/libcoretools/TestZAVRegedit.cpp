/*
 * Tests two ways into the same store: settings by group and key, and values addressed by
 * Windows-style registry paths that end up in .conf files. The open group is state shared by the
 * static calls, so a test has to close what it opens. Stored values outlast a test, which is why
 * the tests work under different keys. The runner has to set TAVELO_TEST_ROOT and XDG_CONFIG_HOME,
 * which say where to look for the files.
 */
#include "libcoretools/TZAVRegedit.h"
#include "libcoretools/TZAVSupport.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"

#include <QDirIterator>
#include <QtTest>

// The library's settings by group and key, and raw registry values by full path.
class TestZAVRegedit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void groupPrefix();
    void clearGroup();
    void rawItemSeenThroughGroup();
    void writeThenRead_data();
    void writeThenRead();
    void deleteRegItem_data();
    void deleteRegItem();
    void unsafePathsStoreNothing_data();
    void unsafePathsStoreNothing();
    void deleteRegChildKeyRefuses();

private:
    static QStringList ConfigFiles();
};

namespace {
// After Software come the organisation and the application, which select Korvane/Tavelo.conf;
// further parts become groups inside that file.
const QString kTavelo = QStringLiteral("HKEY_CURRENT_USER\\Software\\Korvane\\Tavelo");
}

// Lists everything below the test root, folders and hidden entries included, so that a stray file
// shows wherever it lands. Sorted because QDirIterator promises no order and two listings are
// compared.
QStringList TestZAVRegedit::ConfigFiles()
{
    QStringList files;
    QDirIterator it(qEnvironmentVariable("TAVELO_TEST_ROOT"), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

void TestZAVRegedit::initTestCase()
{
    TZAVSupport::Create(MainProgramRecord());
}

void TestZAVRegedit::groupPrefix()
{
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    TZAVRegedit::SetValue(QStringLiteral("A"), 1);
    TZAVRegedit::BeginGroup(QStringLiteral("Inner"));
    // Open groups add up, so this value is stored as Common/Inner/B.
    TZAVRegedit::SetValue(QStringLiteral("B"), 2);
    QCOMPARE(TZAVRegedit::GetValue(QStringLiteral("B"), QVariant()).toInt(), 2);
    TZAVRegedit::EndGroup();
    QCOMPARE(TZAVRegedit::GetValue(QStringLiteral("Missing"), 9).toInt(), 9);
    TZAVRegedit::EndGroup();
    TZAVRegedit::EndGroup(); // unmatched: harmless
    // Reading by full name shows that the prefix is empty again after the surplus EndGroup.
    QCOMPARE(TZAVRegedit::GetValue(QStringLiteral("Common/A"), QVariant()).toInt(), 1);
    QCOMPARE(TZAVRegedit::GetValue(QStringLiteral("Common/Inner/B"), QVariant()).toInt(), 2);
}

void TestZAVRegedit::clearGroup()
{
    TZAVRegedit::SetValue(QStringLiteral("Gone/X"), 1);
    TZAVRegedit::SetValue(QStringLiteral("Gone/Deep/Y"), 2);
    TZAVRegedit::SetValue(QStringLiteral("Stays/Z"), 3);
    // Clear has to leave stored values alone; ClearGroup is the call that deletes, and it takes
    // nested groups such as Gone/Deep along.
    TZAVRegedit::Clear();
    QCOMPARE(TZAVRegedit::GetValue(QStringLiteral("Gone/X"), QVariant()).toInt(), 1);
    TZAVRegedit::ClearGroup(QStringLiteral("Gone"));
    // Tests validity and not the number, since toInt would turn a missing value into 0.
    QVERIFY(!TZAVRegedit::GetValue(QStringLiteral("Gone/X"), QVariant()).isValid());
    QVERIFY(!TZAVRegedit::GetValue(QStringLiteral("Gone/Deep/Y"), QVariant()).isValid());
    QCOMPARE(TZAVRegedit::GetValue(QStringLiteral("Stays/Z"), QVariant()).toInt(), 3);
}

void TestZAVRegedit::rawItemSeenThroughGroup()
{
    TZAVRegedit::CreateRegItem(kTavelo + QLatin1String("\\Common"), QStringLiteral("RawKey"),
                               QStringLiteral("raw value"));
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    // Kept in a variable and compared after EndGroup: a failing QCOMPARE leaves the function at
    // once and would otherwise keep the group open for later tests.
    const QString seen = TZAVRegedit::GetValue(QStringLiteral("RawKey"), QVariant()).toString();
    TZAVRegedit::SetValue(QStringLiteral("FromSettings"), QStringLiteral("settings value"));
    TZAVRegedit::EndGroup();
    QCOMPARE(seen, QStringLiteral("raw value"));
    QCOMPARE(TZAVRegedit::ReadRegItem(kTavelo + QLatin1String("\\Common"), QStringLiteral("FromSettings")),
             QStringLiteral("settings value"));
}

void TestZAVRegedit::writeThenRead_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("file");
    QTest::newRow("application key") << kTavelo << "Top"
                                     << "Korvane/Tavelo.conf";
    QTest::newRow("nested groups") << kTavelo + QLatin1String("\\A\\B") << "Deep"
                                   << "Korvane/Tavelo.conf";
    // The slash in the key adds a level, as a further group would.
    QTest::newRow("key with sub-key") << kTavelo + QLatin1String("\\A") << "sub/leaf"
                                      << "Korvane/Tavelo.conf";
    // Without an application part the value belongs to the organisation's own file, beside its
    // folder.
    QTest::newRow("organisation only") << "HKEY_CURRENT_USER\\Software\\Korvane"
                                       << "OrgWide"
                                       << "Korvane.conf";
    QTest::newRow("other application") << "HKEY_CURRENT_USER\\Software\\Acme\\Tool\\G"
                                       << "K"
                                       << "Acme/Tool.conf";
}

void TestZAVRegedit::writeThenRead()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QString, file);
    // The ü checks that text outside ASCII survives the way to the file and back.
    const QString value = QStringLiteral("value of %1 ü").arg(key);
    TZAVRegedit::WriteRegItem(path, key, value);
    QCOMPARE(TZAVRegedit::ReadRegItem(path, key), value);
    QCOMPARE(TZAVRegedit::ReadRegItem(path, key + QLatin1String("Missing")), QString());
    // Proves which file the path was mapped to, which reading back through the same mapping could
    // not show.
    QVERIFY(QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/') + file));
}

void TestZAVRegedit::deleteRegItem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("existing value") << kTavelo + QLatin1String("\\Del") << "Victim" << true;
    QTest::newRow("value not there") << kTavelo + QLatin1String("\\Del") << "NoSuchValue" << false;
    QTest::newRow("sub-key not there") << "HKEY_CURRENT_USER\\Software\\Korvane\\NoApp"
                                       << "Victim" << false;
    // Root names are matched with their case, so this path deletes nothing although the rest of it
    // leads to the victim.
    QTest::newRow("root in lower case") << "hkey_current_user\\Software\\Korvane\\Tavelo\\Del"
                                        << "Victim" << false;
    // Another root must not fall back to the current user's values.
    QTest::newRow("machine root") << "HKEY_LOCAL_MACHINE\\Software\\Korvane\\Tavelo\\Del"
                                  << "Victim" << false;
    QTest::newRow("no root at all") << ""
                                    << "Victim" << false;
}

void TestZAVRegedit::deleteRegItem()
{
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(bool, deleted);
    const QString victimPath = kTavelo + QLatin1String("\\Del");
    // Both values are written anew for each row, because an earlier row may have deleted the
    // victim.
    TZAVRegedit::WriteRegItem(victimPath, QStringLiteral("Victim"), QStringLiteral("v"));
    TZAVRegedit::WriteRegItem(victimPath, QStringLiteral("Neighbour"), QStringLiteral("n"));
    QCOMPARE(TZAVRegedit::DeleteRegItem(path, key), deleted);
    // The victim has to be gone exactly when the call reported success; a refused deletion leaves
    // it in place.
    QCOMPARE(TZAVRegedit::ReadRegItem(victimPath, QStringLiteral("Victim")).isEmpty(), deleted);
    QCOMPARE(TZAVRegedit::ReadRegItem(victimPath, QStringLiteral("Neighbour")), QStringLiteral("n"));
}

void TestZAVRegedit::unsafePathsStoreNothing_data()
{
    QTest::addColumn<QString>("path");
    // Organisation and application turn into a file path, so a parent step here would name a file
    // outside the configuration folder.
    QTest::newRow("parent step") << "HKEY_CURRENT_USER\\Software\\..\\Escape";
    QTest::newRow("parent as application") << "HKEY_CURRENT_USER\\Software\\Korvane\\..";
    QTest::newRow("dot") << "HKEY_CURRENT_USER\\Software\\.\\Tavelo";
    // Between backslashes this is a single part, yet as a file name it would climb two folders up.
    QTest::newRow("slash in a part") << "HKEY_CURRENT_USER\\Software\\Korvane\\a/../../b";
    QTest::newRow("empty part") << "HKEY_CURRENT_USER\\Software\\\\Tavelo";
    QTest::newRow("trailing separator") << "HKEY_CURRENT_USER\\Software\\Korvane\\Tavelo\\";
    // The system ends a file name at a NUL, so the rest of the part would be lost. The character
    // is added at run time to keep it out of the literals.
    QTest::newRow("NUL in a part") << QStringLiteral("HKEY_CURRENT_USER\\Software\\Kor") + QChar(0)
                                          + QLatin1String("x");
    QTest::newRow("no organisation") << "HKEY_CURRENT_USER\\Software";
}

void TestZAVRegedit::unsafePathsStoreNothing()
{
    QFETCH(QString, path);
    // The listings hold names only and reveal new files or folders; the read below covers a value
    // stored in a file that already existed.
    const QStringList before = ConfigFiles();
    TZAVRegedit::CreateRegItem(path, QStringLiteral("K"), QStringLiteral("v"));
    QCOMPARE(ConfigFiles(), before);
    QCOMPARE(TZAVRegedit::ReadRegItem(path, QStringLiteral("K")), QString());
    QVERIFY(!TZAVRegedit::DeleteRegItem(path, QStringLiteral("K")));
}

void TestZAVRegedit::deleteRegChildKeyRefuses()
{
    const QString path = kTavelo + QLatin1String("\\Child");
    TZAVRegedit::WriteRegItem(path, QStringLiteral("K"), QStringLiteral("v"));
    // The text says that the operation is dangerous and not implemented for now. QtTest also fails
    // the test if this announced warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "此操作比较危险，暂时不实现此功能");
    QVERIFY(!TZAVRegedit::DeleteRegChildKey(path));
    QCOMPARE(TZAVRegedit::ReadRegItem(path, QStringLiteral("K")), QStringLiteral("v"));
}

QTEST_GUILESS_MAIN(TestZAVRegedit)
#include "TestZAVRegedit.moc"
