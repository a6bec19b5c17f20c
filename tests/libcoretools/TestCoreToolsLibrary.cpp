/*
 * Drives the library through its exported classes in two tests whose order matters, since Qt Test
 * runs the slots in the order they are declared. The first test starts the library, checks the
 * folders, the settings and the thread count, and releases it again. The second test then makes
 * short calls on the other classes, so it sees them in the released state. Neither test needs a
 * server: the one download task is created and removed without being started.
 */
#include "libcoretools/TZAVCollect.h"
#include "libcoretools/TZAVConfigFile.h"
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVDownload.h"
#include "libcoretools/TZAVFeedback.h"
#include "libcoretools/TZAVLogger.h"
#include "libcoretools/TZAVMD5.h"
#include "libcoretools/TZAVMonitor.h"
#include "libcoretools/TZAVRegedit.h"
#include "libcoretools/TZAVSkin.h"
#include "libcoretools/TZAVSupport.h"
#include "libcoretools/TZAVToken.h"
#include "libcoretools/TZAVTools.h"
#include "libcoretools/TZAVUpload.h"
#include "libcoretools/TZAVVersion.h"
#include "libcoretools/TZAVVersionDevice.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"

#include <QDir>
#include <QNetworkInterface>
#include <QtTest>

// The shared library as the main program uses it: Create at start-up with the main program's
// record, Release at exit, and the exported classes reachable through libcoretools.so alone.
class TestCoreToolsLibrary : public QObject
{
    Q_OBJECT

private slots:
    void startAndRelease();
    void exportedClassesAnswer();

private:
    static int ThreadCount();
};

int TestCoreToolsLibrary::ThreadCount()
{
    // Linux keeps one folder per live thread here, so the number of entries is the thread count,
    // the main thread included.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

void TestCoreToolsLibrary::startAndRelease()
{
    // Counted before Create, so that the same count after Release shows that threads started in
    // between have ended.
    const int threadsBefore = ThreadCount();
    // The test's own application name keeps its folders and settings group apart from those of the
    // record's default name.
    const QString application = QCoreApplication::applicationName();
    TZAVSupport::Create(MainProgramRecord(application));

    // The trailing slash is part of the expected result, and the folder names below are appended
    // straight to it.
    const QString app = qEnvironmentVariable("APPDATA") + QLatin1Char('/') + application + QLatin1Char('/');
    QCOMPARE(TZAVDir::GetDirApp(), app);
    for (const char* sub : {"log", "dumpcore", "monitor", "version", "data"})
        QVERIFY2(QFileInfo(app + QLatin1String(sub)).isDir(), sub);

    const QString common = QStringLiteral("HKEY_CURRENT_USER\\Software\\Korvane\\") + application
                           + QLatin1String("\\Common");
    // One value is reached by two routes: written here under its full registry path, then read
    // below by its short name inside the group "Common".
    TZAVRegedit::CreateRegItem(common, QStringLiteral("Raw"), QStringLiteral("through the registry"));
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    QCOMPARE(TZAVRegedit::GetValue(QStringLiteral("Raw"), QVariant()).toString(),
             QStringLiteral("through the registry"));
    TZAVRegedit::EndGroup();

    TZAVSupport::Release();
    QCOMPARE(ThreadCount(), threadsBefore);
    // Reading by the full path has to work after Release too, and the value must have outlived it.
    QCOMPARE(TZAVRegedit::ReadRegItem(common, QStringLiteral("Raw")), QStringLiteral("through the registry"));
}

void TestCoreToolsLibrary::exportedClassesAnswer()
{
    QString target;
    // Two backslashes become two slashes, one for one, so the text keeps its length of four.
    QVERIFY(TZAVDir::DoubleBlackslash2Slash(QStringLiteral("a\\\\b"), target));
    QCOMPARE(target, QStringLiteral("a//b"));
    EPathFormateValidate result{};
    QVERIFY(!TZAVDir::DirFormateValidate(target, result));
    QVERIFY(TZAVDir::GetDiskFreeSpaceW(QDir::tempPath()) > 0);
    // The hardware address of an interface that is up and running, not the loopback; empty only
    // when there is none.
    const QString mac = TZAVTools::GetLocalMack();
    // Which interface the library picks is not fixed, so the address may match any interface that
    // is up. If there is one, the address must match and not be empty; an interface without a
    // hardware address does not satisfy the check.
    bool anyUp = false;
    bool isOne = false;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        anyUp = true;
        isOne = isOne || interface.hardwareAddress() == mac;
    }
    QVERIFY2(anyUp ? isOne && !mac.isEmpty() : mac.isEmpty(), qPrintable(mac));
    // A UUID has 128 bits, which makes 32 hexadecimal digits without dashes or braces.
    QCOMPARE(TZAVTools::CreateUUID().size(), 32);
    QVERIFY(TZAVSkin::GetSkins().isEmpty());
    TZAVConfigFile config(QDir::temp().filePath(QStringLiteral("probe.ini")), QSettings::IniFormat);
    // The file name is fixed, so an earlier run may have left the file; writing before reading
    // makes that harmless.
    config.SetConfigValue(QStringLiteral("g"), QStringLiteral("k"), 1);
    QCOMPARE(config.GetConfigValue(QStringLiteral("g"), QStringLiteral("k")).toInt(), 1);

    QString digest;
    QCOMPARE(TZAVMD5::Instance().GetMD5(QCoreApplication::applicationFilePath(), true, digest),
             EZAVMD5Status::Finished);
    QCOMPARE(digest.size(), 32);
    TZAVDownload download;
    // A new object numbers its first task 1, and RemoveTask below relies on that number.
    QCOMPARE(download.CreateTask(QStringLiteral("http://127.0.0.1:1/x"), QDir::temp().filePath(QStringLiteral("x")),
                                 QString(), 0),
             1);
    QVERIFY(download.RemoveTask(1));
    TZAVVersionDevice device;
    QCOMPARE(device.Download(), EZAVVersionStatus::NoNewVersion);
    QCOMPARE(TZAVVersion::Instance().GetDownloadPath(), QString());

    QVERIFY(!TZAVToken::ParseProtocol(QStringLiteral("t")));
    QCOMPARE(TZAVToken::GetUserID(), 0);
    QVERIFY(!TZAVLogger::SetLogSavePath(QStringLiteral("/nonexistent/folder/")));
    TZAVLogger::StopLogger();
    // The library was released by the test before: a report sends nothing.
    TZAVFeedbackParam blank;
    QCOMPARE(TZAVFeedback::Instance().ReportFeedback(blank), EZAVFeedbackStatus::Unavailable);
    TZAVUpload upload;
    // A refused upload is reported as a negative number in place of a task id.
    QCOMPARE(upload.CreateTask(QString(), TZAVUpload::Collect, nullptr, 0), -2);
    TZAVCollect collect;
    Q_UNUSED(collect)
    TZAVMonitor::SetServerAddrDebug(QString());
}

QTEST_GUILESS_MAIN(TestCoreToolsLibrary)
#include "TestCoreToolsLibrary.moc"
