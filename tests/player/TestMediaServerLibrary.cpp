/*
 * Checks the binding to libmediavault against stub libraries, one folder for each variant under
 * TAVELO_STUB_DIR. A binding counts as loaded only for a stub with the full set of exports, and
 * one that did not load must still answer its wrappers with a refusal or a default value. The last
 * case puts a complete library where the system loader could find it and expects the default path
 * to stay with the program folder.
 */
#include "app/TCommonApp.h"
#include "content/MediaServerLibrary.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QtTest>

class TestMediaServerLibrary : public QObject
{
    Q_OBJECT
private slots:
    void loadsOnlyWithEveryExport_data();
    void loadsOnlyWithEveryExport();
    void wrappersWithoutParser();
    void decoyIsNeverLoaded();
};

void TestMediaServerLibrary::loadsOnlyWithEveryExport_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("loaded");
    const QString stubs = QStringLiteral(TAVELO_STUB_DIR);
    QTest::newRow("every export") << stubs + QStringLiteral("/full/libmediavault.so") << true;
    QTest::newRow("no setLog") << stubs + QStringLiteral("/nosetlog/libmediavault.so") << false;
    QTest::newRow("no handleZAVCode_UUID") << stubs + QStringLiteral("/nouuid/libmediavault.so") << false;
    QTest::newRow("no library") << stubs + QStringLiteral("/missing/libmediavault.so") << false;
    // A bare file name would leave the search to the system loader, which looks through its
    // library path, so the binding has to refuse it.
    QTest::newRow("relative name") << QStringLiteral("libmediavault.so") << false;
}

void TestMediaServerLibrary::loadsOnlyWithEveryExport()
{
    QFETCH(QString, path);
    QFETCH(bool, loaded);
    MediaServerLibrary binding(path);
    QCOMPARE(binding.Loaded(), loaded);
    if (!loaded)
        return;
    // The library's log goes to the program's log folder.
    QLibrary same(path);
    // The binding has already loaded this file into the process, so the second handle reaches the
    // same copy and can read the log path the binding gave it.
    auto logPath = reinterpret_cast<const char* (*)()>(same.resolve("stubLogPath"));
    QVERIFY(logPath);
    QCOMPARE(QString::fromUtf8(logPath()), TCommonApp::Instance()->GetLogDir() + QStringLiteral("/libmediavault.log"));
    // An unloaded binding gives 4 and 0 for these two calls, so 7 and 1234 prove that they reached
    // the stub.
    QCOMPARE(binding.GetZavCodeType(), 7);
    QCOMPARE(binding.GetErrorCode(), 1234);
}

void TestMediaServerLibrary::wrappersWithoutParser()
{
    MediaServerLibrary binding(QStringLiteral(TAVELO_STUB_DIR "/nosetlog/libmediavault.so"));
    StreamInfo* infos = nullptr;
    int count = -1;
    QVERIFY(!binding.AttachFile("a.zav"));
    QVERIFY(!binding.DetachFile("a.zav"));
    QVERIFY(!binding.HandleZavCode(0, "123"));
    QVERIFY(!binding.HandleZavCodeUuid(0, "123", "uuid"));
    QCOMPARE(binding.GetZavCodeType(), 4);
    QVERIFY(!binding.GetMediaStreamInfos(&infos, &count));
    QVERIFY(!binding.ReleaseMemory(&infos));
    QCOMPARE(binding.GetErrorCode(), 0);
    QVERIFY(binding.GetErrorString() == nullptr);
    QVERIFY(!binding.AddPath("/tmp"));
    QVERIFY(!binding.QuitGameMode());
}

// A full library in the working folder and on the library path (this test's environment) is
// never taken for the program folder's, which has none.
void TestMediaServerLibrary::decoyIsNeverLoaded()
{
    QTemporaryDir programDir;
    QTemporaryDir workDir;
    QVERIFY(QFile::copy(QStringLiteral(TAVELO_STUB_DIR "/full/libmediavault.so"),
                        workDir.filePath(QStringLiteral("libmediavault.so"))));
    qputenv("TAVELO_TEST_PROGRAM_DIR", QFile::encodeName(programDir.path()));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir.path()));
    QCOMPARE(MediaServerLibrary::DefaultLibraryPath(), programDir.path() + QStringLiteral("/libmediavault.so"));
    MediaServerLibrary binding(MediaServerLibrary::DefaultLibraryPath());
    // The folder and the variable are put back before the last check, because a failing QVERIFY
    // returns at once and would skip the lines after it.
    QDir::setCurrent(previous);
    qunsetenv("TAVELO_TEST_PROGRAM_DIR");
    QVERIFY(!binding.Loaded());
}

QTEST_GUILESS_MAIN(TestMediaServerLibrary)
#include "TestMediaServerLibrary.moc"
