/*
 * Checks how a client record given to Create decides the folder tree under APPDATA and the
 * settings file, and what stays in place after a refused record or a Release. The checks made
 * before the first Create have to run first, because an accepted record fills static folder and
 * settings state that no later test clears. Record builds the input, and the results are read back
 * through the static getters of TZAVDir, TZAVRegedit and TZAVSupportImpl. HOME, APPDATA,
 * XDG_CONFIG_HOME and TAVELO_TEST_ROOT must point at scratch folders, since real files are
 * written.
 */
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVRegedit.h"
#include "libcoretools/TZAVSupport.h"
#include "libcoretools/TZAVSupportImpl.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

// Start-up and release of the library. The functions run in order and share the process-wide
// state, as a client program would: first before any Create, then with accepted records.
class TestZAVSupport : public QObject
{
    Q_OBJECT

private slots:
    void beforeCreate();
    void releaseBeforeCreate();
    void acceptance_data();
    void acceptance();
    void refusedRecordKeepsEarlierState();
    void folderTree();
    void appDataThatCannotBeMade();
    void releaseKeepsSettings();

private:
    static QString AppData() { return qEnvironmentVariable("APPDATA"); }
    static TZAVSupportParam Record(int type, const QString& org, const QString& app, const QString& version);
};

// Starts from MainProgramRecord so that fields not set here keep its values, then overrides the
// ones under test. The mark in reserved lets acceptance tell a record that was taken over from one
// that was dropped.
TZAVSupportParam TestZAVSupport::Record(int type, const QString& org, const QString& app, const QString& version)
{
    TZAVSupportParam param = MainProgramRecord(app);
    param.clientType = type;
    param.organization = org;
    param.version = version;
    param.reserved = QStringLiteral("kept");
    return param;
}

void TestZAVSupport::beforeCreate()
{
    QCOMPARE(TZAVDir::GetDirApp(), QString());
    QCOMPARE(TZAVDir::GetDirLog(), QString());
    // Before Create not even the caller's default comes back: the result is an invalid QVariant,
    // not "dflt".
    QVERIFY(!TZAVRegedit::GetValue(QStringLiteral("Common/Debug"), QStringLiteral("dflt")).isValid());
    TZAVRegedit::SetValue(QStringLiteral("Common/Debug"), 1);
    // Reads the key again to show that the write above was dropped.
    QVERIFY(!TZAVRegedit::GetValue(QStringLiteral("Common/Debug"), QVariant()).isValid());
    QCOMPARE(TZAVSupportImpl::ClientFlag(), QString());
    // Needs a HOME that is empty at the start. A single entry here means that one of the calls
    // above wrote to disk too early.
    QVERIFY(QDir(QDir::homePath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void TestZAVSupport::releaseBeforeCreate()
{
    TZAVSupport::Release();
    QCOMPARE(TZAVSupportImpl::Param().clientType, 0);
    QCOMPARE(TZAVDir::GetDirData(), QString());
}

void TestZAVSupport::acceptance_data()
{
    QTest::addColumn<int>("clientType");
    QTest::addColumn<QString>("organization");
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("clientFlag");

    const QString org = QStringLiteral("Korvane");
    const QString ver = QStringLiteral("3.1.0.1941");
    // The refused rows use application names of their own, so a folder found for one of them can't
    // come from an accepted row.
    QTest::newRow("no client type") << 0 << org << "RowNoType" << ver << false << "";
    QTest::newRow("blank organisation") << 11 << "   "
                                        << "RowBlankOrg" << ver << false << "";
    QTest::newRow("empty application") << 11 << org << "" << ver << false << "";
    QTest::newRow("blank version") << 11 << org << "RowBlankVersion"
                                   << " \t" << false << "";
    // Acceptance doesn't depend on a known flag: type 5 is kept, with an empty flag and an empty
    // system name.
    QTest::newRow("type without a row") << 5 << org << "RowType5" << ver << true << "";
    // Outer blanks aren't trimmed, so the folder and the settings file are both looked for with
    // them.
    QTest::newRow("spaces kept") << 11 << org << " Spaced " << ver << true << "Tavelo";
    QTest::newRow("main program") << 11 << org << "Tavelo" << ver << true << "Tavelo";
}

void TestZAVSupport::acceptance()
{
    QFETCH(int, clientType);
    QFETCH(QString, organization);
    QFETCH(QString, application);
    QFETCH(QString, version);
    QFETCH(bool, accepted);
    QFETCH(QString, clientFlag);

    TZAVSupport::Create(Record(clientType, organization, application, version));

    const TZAVSupportParam& kept = TZAVSupportImpl::Param();
    // A refused record leaves a cleared one behind, with type 0 and empty strings, not the values
    // of the row before.
    QCOMPARE(kept.clientType, accepted ? clientType : 0);
    QCOMPARE(kept.application, accepted ? application : QString());
    QCOMPARE(kept.reserved, accepted ? QStringLiteral("kept") : QString());
    QCOMPARE(TZAVSupportImpl::ClientFlag(), clientFlag);
    QCOMPARE(TZAVSupportImpl::SystemName(), clientFlag.isEmpty() ? QString() : QStringLiteral("Tavelo_client_win"));
    // With an empty name the path would be APPDATA itself, which says nothing about Create, so
    // that row skips the check.
    if (!application.isEmpty())
        QCOMPARE(QFileInfo(AppData() + QLatin1Char('/') + application).isDir(), accepted);
    if (!accepted)
        return;
    QCOMPARE(TZAVDir::GetDirApp(), AppData() + QLatin1Char('/') + application + QLatin1Char('/'));
    // Stores a value first, so that there is something to write to the settings file looked for
    // next.
    TZAVRegedit::SetValue(QStringLiteral("Common/Probe"), application);
    const QString conf = qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1Char('/') + organization + QLatin1Char('/')
                         + application + QLatin1String(".conf");
    QVERIFY2(QFileInfo::exists(conf), qPrintable(conf));
}

void TestZAVSupport::refusedRecordKeepsEarlierState()
{
    TZAVSupport::Create(MainProgramRecord());
    TZAVRegedit::SetValue(QStringLiteral("Common/Kept"), QStringLiteral("yes"));
    // Type 0 is refused. The record is cleared, but the folders and settings still belong to the
    // record accepted before it.
    TZAVSupport::Create(Record(0, QStringLiteral("Korvane"), QStringLiteral("Other"), QStringLiteral("1")));
    QCOMPARE(TZAVSupportImpl::Param().clientType, 0);
    QCOMPARE(TZAVSupportImpl::Param().version, QString());
    QCOMPARE(TZAVDir::GetDirApp(), AppData() + QLatin1String("/Tavelo/"));
    QCOMPARE(TZAVRegedit::GetValue(QStringLiteral("Common/Kept"), QVariant()).toString(), QStringLiteral("yes"));
}

void TestZAVSupport::folderTree()
{
    TZAVSupport::Create(MainProgramRecord());
    const QString app = AppData() + QLatin1String("/Tavelo/");
    QCOMPARE(TZAVDir::GetDirAppData(), AppData() + QLatin1Char('/'));
    // The paths end in a slash, so a file name can be appended directly.
    const QList<QPair<QString, QString>> folders = {{TZAVDir::GetDirApp(), app},
                                                    {TZAVDir::GetDirLog(), app + QLatin1String("log/")},
                                                    {TZAVDir::GetDirDumpcore(), app + QLatin1String("dumpcore/")},
                                                    {TZAVDir::GetDirMonitor(), app + QLatin1String("monitor/")},
                                                    {TZAVDir::GetDirVersion(), app + QLatin1String("version/")},
                                                    {TZAVDir::GetDirData(), app + QLatin1String("data/")}};
    for (const auto& folder : folders) {
        QCOMPARE(folder.first, folder.second);
        QVERIFY2(QFileInfo(folder.second).isDir(), qPrintable(folder.second));
    }
}

void TestZAVSupport::appDataThatCannotBeMade()
{
    const QByteArray saved = qgetenv("APPDATA");
    // The parent of this folder is missing too, so making just the last level fails. The final
    // check shows that the chain isn't created either.
    const QString missingParent = qEnvironmentVariable("TAVELO_TEST_ROOT") + QLatin1String("/no/such");
    qputenv("APPDATA", QFile::encodeName(missingParent));
    // Has to be registered before Create. QtTest also fails the test if the message doesn't come,
    // so this line checks the warning as well as hiding it.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("load appdata is system tmp dir: [%1]").arg(QDir::tempPath())));
    TZAVSupport::Create(MainProgramRecord());
    // Restored before the checks, because a failing QCOMPARE returns at once and would leave the
    // next test with the broken value.
    qputenv("APPDATA", saved);
    QCOMPARE(TZAVDir::GetDirLog(), QDir::tempPath() + QLatin1String("/Tavelo/log/"));
    QVERIFY(QFileInfo(TZAVDir::GetDirLog()).isDir());
    QVERIFY(!QFileInfo::exists(missingParent));
}

void TestZAVSupport::releaseKeepsSettings()
{
    TZAVSupport::Create(MainProgramRecord());
    TZAVSupport::Release();
    // After an accepted record, Release leaves the record, the settings and the folder paths
    // usable. Type 11 comes from MainProgramRecord.
    QCOMPARE(TZAVSupportImpl::Param().clientType, 11);
    TZAVRegedit::SetValue(QStringLiteral("Common/AfterRelease"), 7);
    QCOMPARE(TZAVRegedit::GetValue(QStringLiteral("Common/AfterRelease"), QVariant()).toInt(), 7);
    QCOMPARE(TZAVDir::GetDirApp(), AppData() + QLatin1String("/Tavelo/"));
}

QTEST_GUILESS_MAIN(TestZAVSupport)
#include "TestZAVSupport.moc"
