// The program's update check on the window's first show, in the real window with recording
// pages, the real version checker against the stand-in's version and file services, and the
// dialogs answered through the widget tree. Rows that end the program run inside
// QApplication::exec and see it return.
#include "app/TCommonApp.h"
#include "app/TUpdateInstaller.h"
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVVersion.h"
#include "tests/library/TAccountRig.h"
#include "tests/support/TDialogDriver.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TWindowManagers.h"
#include "tests/support/UpdateStandIn.h"
#include "tests/ui/TRecordingPage.h"
#include "tests/ui/UninitDoneCount.h"
#include "ui/TMainWindow.h"
#include "ui/TUpdateDialog.h"
#include "ui/TVersionUpdateWidget.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QProgressBar>
#include <QSettings>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {
const char kCheck[] = "/upgrade/versionserver/openapi/v1/version/checkLatestVersion";
const char kLogin[] = "/own/pls/v1/tavelo/login";
// The name is used three times over: in the version reply, in the file service and for the
// downloaded file that InstallerPath points at.
const char kFile[] = "Tavelo_setup.bin";
// Size and seed together determine the served bytes. The MD5 in the version reply and the one
// expected in the settings are computed from the same pair, so they must change together.
const int kSize = 200000;
const int kSeed = 8;

QString Md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The folder and the name are joined without a separator, so the folder's path has to end with
// one.
QString InstallerPath()
{
    return TZAVDir::GetDirVersion() + QLatin1String(kFile);
}

// Counts every dialog that is shown.
class TDialogCounter : public QObject
{
public:
    // Counts show events, so a dialog that is hidden and shown again counts twice.
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched))
            ++shown;
        // The event is only observed; returning true would keep it from reaching the dialog.
        return false;
    }
};
} // namespace

// Each row gets a clean server and settings from init, builds its own window with MakeWindow and
// loses it in cleanup. The answers rows first set up the services with Serve and queue the dialogs
// with Expect, then show the window. The driver's callbacks fill the three lists while the
// program's nested loops run, and the test reads them once the loop has returned.
class TestUpdatePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void progressDialog();
    void progressReports();
    void checkEndsWithoutDialog_data();
    void checkEndsWithoutDialog();
    void answers_data();
    void answers();
    void secondShowDoesNotCheckAgain();

private:
    void Serve(const QString& policy, const QJsonObject& modes = QJsonObject());
    void SetLauncher(const QString& launcher);
    // Looks through m_window, so it may be called only after MakeWindow.
    TVersionUpdateWidget* UpdateWidget() const { return m_window->findChild<TVersionUpdateWidget*>(); }
    void MakeWindow();
    // One expectation of the driver from "name:answer[:corrupt]"; "UpdateDialog:" waits for its end.
    void Expect(TDialogDriver& driver, const QString& step);

    // Declared before the window, so that on destruction the window goes first and the services it
    // talks to outlive it.
    TAccountRig m_rig;
    std::unique_ptr<TMainWindow> m_window;
    QString m_launcher;
    // The event loop depth at which each progress dialog was met, in order; m_dialogsOpen gets its
    // entry in the same callback, so an index fits both lists.
    QList<int> m_dialogLevels;
    QList<int> m_dialogsOpen;
    // The texts of the answered dialogs in order, without the progress dialogs.
    QStringList m_messages;
};

void TestUpdatePage::initTestCase()
{
    UninitDoneCount::Install();
    // Registered by name so that the type can travel through queued signals.
    qRegisterMetaType<EZAVDownloadStatus>("EZAVDownloadStatus");
    // The limits are set before any window exists. The version limit of 1500 ms lies below the
    // 4000 ms for which one row holds its answer, and the 700 ms hold on each file answer lies
    // well below the 3000 ms download limit.
    qputenv("TAVELO_TEST_VERSION_TIMEOUT_MS", "1500");
    qputenv("TAVELO_TEST_DOWNLOAD_IDLE_MS", "3000");
    qputenv("TAVELO_TEST_ACCOUNT_TIMEOUT_MS", "3000");
    QVERIFY(m_rig.Start());
    PointUpdateCheckAt(m_rig.Fake());
    TCommonApp::Instance()->SetAutoShowLogin(0);
    m_launcher = TZAVDir::GetDirData() + QStringLiteral("launcher.sh");
    QVERIFY(THttpTestConfig::WriteFile(m_launcher, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n",
                                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestUpdatePage::init()
{
    QVERIFY(m_rig.Reset());
    PointCommonAddressesAt(m_rig.Fake());
    // Empties the download folder, so that an installer from an earlier row cannot be mistaken for
    // this row's.
    QDir(TZAVDir::GetDirVersion()).removeRecursively();
    QDir().mkpath(TZAVDir::GetDirVersion());
    // answers waits for this file to appear; one left from an earlier row would end that wait at
    // once.
    QFile::remove(m_launcher + QStringLiteral(".args"));
    // Rows that store nothing expect both settings to be empty, so values from an earlier row have
    // to go.
    TCommonApp::Instance()->SetSoftwareUpdateInstallPath(QString());
    TCommonApp::Instance()->SetSoftwareUpdateInstallMd5(QString());
    // Puts the launcher back, because the rows without one write an empty path to the same ini
    // file.
    SetLauncher(m_launcher);
    // The check runs on the first show only, and that memory belongs to the class, not to a
    // window. Without the reset a new window in a later row would not check at all.
    TVersionUpdateWidget::ResetFirstShow();
    m_dialogLevels.clear();
    m_dialogsOpen.clear();
    m_messages.clear();
    UninitDoneCount::Count() = 0;
}

void TestUpdatePage::cleanup()
{
    // The window goes while the services are still up and before init resets them for the next
    // row.
    m_window.reset();
}

void TestUpdatePage::cleanupTestCase()
{
    // As the program does after its loop: the support library's objects end first.
    TZAVSupport::Release();
    ShutdownWindowManagers();
}

void TestUpdatePage::SetLauncher(const QString& launcher)
{
    QSettings ini(TCommonApp::Instance()->GetAppIniFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("UpdateLauncher"), launcher);
    // Written out at once, so that the value is in the file before the program looks for it.
    ini.sync();
}

// Offers a version to the check and the installer to the download. Policy "1" makes the update
// forced, "0" optional; modes changes how the file service answers, for example with a 404. A
// failing QVERIFY returns only from here, so the caller has to test for it.
void TestUpdatePage::Serve(const QString& policy, const QJsonObject& modes)
{
    // The version is above the 3.1.0.1941 that another row serves as the same version. The MD5
    // comes from the same size and seed as the served file, so an undamaged download matches it.
    const QJsonObject data{{QStringLiteral("versionNum"), QStringLiteral("3.2.0.1")},
                           {QStringLiteral("updatePolicy"), policy},
                           {QStringLiteral("fileName"), QString::fromLatin1(kFile)},
                           {QStringLiteral("filePath"), QString(m_rig.Fake().BaseUrl(QStringLiteral("files"))
                                                                + QLatin1Char('/') + QLatin1String(kFile))},
                           {QStringLiteral("fileMd5"), Md5(TFakeServices::FileContent(kSize, kSeed))}};
    const QJsonObject reply{{QStringLiteral("returnCode"), QStringLiteral("00000000")}, {QStringLiteral("data"), data}};
    QVERIFY(m_rig.Fake().SetVersions(
        {{QStringLiteral("check"), QJsonObject{{QStringLiteral("Tavelo_client_win"), reply}}}}));
    QVERIFY(m_rig.Fake().AddFile({{QStringLiteral("name"), QString::fromLatin1(kFile)},
                                  {QStringLiteral("size"), kSize},
                                  {QStringLiteral("seed"), kSeed},
                                  {QStringLiteral("modes"), modes}}));
    // Each answer of the file service is held, so that every progress dialog is seen open.
    QVERIFY(m_rig.Fake().AddRule(
        QStringLiteral(R"({"path": "/files/%1", "delayMs": 700})").arg(QLatin1String(kFile)).toUtf8()));
}

void TestUpdatePage::MakeWindow()
{
    m_window = std::make_unique<TMainWindow>();
    // The recording pages are registered before the first show, as the window starts its work
    // there.
    TRecordingPage::RegisterAll(m_window->CenterWidget());
}

void TestUpdatePage::Expect(TDialogDriver& driver, const QString& step)
{
    // "UpdateQuestion:Install:corrupt" gives a name, a button and the damage mark; "UpdateDialog:"
    // gives an empty button. value() returns an empty string past the end, so short steps need no
    // length check.
    const QStringList parts = step.split(QLatin1Char(':'));
    const QString name = parts.value(0);
    const QString answer = parts.value(1);
    const bool corrupt = parts.value(2) == QLatin1String("corrupt");
    // The callback runs later, inside the window's loops, when Expect has long returned; that is
    // why it holds the strings by value.
    driver.Expect(
        name,
        [this, name, answer, corrupt](TDialogDriver& d) {
            if (name == QLatin1String("UpdateDialog")) {
                // If a retry were started from inside the previous attempt, its dialog would sit
                // one or more loops deeper; answers compares these depths.
                m_dialogLevels << QThread::currentThread()->loopLevel();
                int open = 0;
                // Only visible ones count, as a closed dialog may still exist until it is deleted.
                for (QWidget* widget : QApplication::topLevelWidgets())
                    open += widget->objectName() == QLatin1String("UpdateDialog") && widget->isVisible() ? 1 : 0;
                m_dialogsOpen << open;
                // The progress dialog has no button to press: it ends with the download, and the
                // next expectation must not begin before that.
                d.WaitClosed(20000);
                return;
            }
            // Read before the click, which ends the dialog.
            m_messages << d.Texts().join(QLatin1Char(' '));
            if (corrupt) {
                // Inverts the byte at offset 1000, so the size stays at 200000 and only the MD5
                // can tell. The file object ends with this block, which puts the byte on disk
                // before the Install click below.
                QFile file(InstallerPath());
                QByteArray byte;
                if (file.open(QIODevice::ReadWrite) && file.seek(1000))
                    byte = file.read(1);
                // The read moved the position to 1001, hence the second seek. If opening or
                // reading failed, the size test comes first and byte.at(0) is not reached.
                if (byte.size() != 1 || !file.seek(1000) || file.write(QByteArray(1, char(~byte.at(0)))) != 1)
                    d.Fail(QStringLiteral("cannot change the installer"));
            }
            d.Click(QString(), answer);
        },
        20000);
}

// Tests the dialog alone, without a download: its texts and bar follow OnProgress, and it stays
// open until OnFinished is called.
void TestUpdatePage::progressDialog()
{
    TUpdateDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("UpdateDialog"));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("CommonBoldLabel"));
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("CommonProgressBar"));
    QVERIFY(label && bar);
    QVERIFY(!dialog.findChild<QWidget*>(QStringLiteral("CloseButton")));
    QCOMPARE(label->text(), QStringLiteral("Downloading,please wait..."));
    QCOMPARE(bar->value(), 0);
    dialog.OnProgress(42);
    QCOMPARE(label->text(), QStringLiteral("Downloading,please wait...(42%)"));
    QCOMPARE(bar->value(), 42);
    dialog.show();
    // Neither Escape nor close() may end the dialog while a download runs; it must still be
    // visible afterwards.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    QVERIFY(dialog.isVisible());
    dialog.OnFinished(false);
    QVERIFY(!dialog.isVisible());
}

// Feeds byte counts straight into the slot and watches the percentages it emits.
void TestUpdatePage::progressReports()
{
    TVersionUpdateWidget widget;
    QSignalSpy progress(&widget, &TVersionUpdateWidget::sgl_DownLoadProgress);
    // Nothing received, a total of zero and negative counts must give no report; a total of zero
    // would otherwise be a division by zero.
    widget.OnSigProgressChanged(0, 100);
    widget.OnSigProgressChanged(10, 0);
    widget.OnSigProgressChanged(-1, -1);
    QVERIFY(progress.isEmpty());
    widget.OnSigProgressChanged(50, 200);
    // Both counts exceed the 2147483647 of a 32-bit int, so the percentage has to be worked out in
    // 64 bits: half of 6000000000 is 50.
    widget.OnSigProgressChanged(3000000000LL, 6000000000LL);
    QCOMPARE(progress.size(), 2);
    QCOMPARE(progress.at(0).at(0).toInt(), 25);
    QCOMPARE(progress.at(1).at(0).toInt(), 50);
}

void TestUpdatePage::checkEndsWithoutDialog_data()
{
    // The rule changes how the server answers the check, with PATH as a placeholder for its
    // address. An empty version leaves the server's reply as init set it, and refused moves the
    // check to a port without a listener.
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("refused");
    QTest::newRow("no new version") << QByteArray() << QString() << false;
    QTest::newRow("same version") << QByteArray() << QStringLiteral("3.1.0.1941") << false;
    QTest::newRow("not JSON") << QByteArray(R"({"path": "PATH", "mode": "nonjson"})") << QStringLiteral("9") << false;
    QTest::newRow("refused") << QByteArray() << QStringLiteral("9") << true;
    QTest::newRow("held past the time-out")
        << QByteArray(R"({"path": "PATH", "delayMs": 4000})") << QStringLiteral("9") << false;
}

// However the check ends, it must report its end once, show no dialog and let the login go ahead.
void TestUpdatePage::checkEndsWithoutDialog()
{
    QFETCH(QByteArray, rule);
    QFETCH(QString, version);
    QFETCH(bool, refused);
    if (!version.isEmpty()) {
        const QJsonObject reply{{QStringLiteral("returnCode"), QStringLiteral("00000000")},
                                {QStringLiteral("data"), QJsonObject{{QStringLiteral("versionNum"), version}}}};
        QVERIFY(m_rig.Fake().SetVersions(
            {{QStringLiteral("check"), QJsonObject{{QStringLiteral("Tavelo_client_win"), reply}}}}));
    }
    if (!rule.isEmpty())
        QVERIFY(m_rig.Fake().AddRule(rule.replace("PATH", kCheck)));
    if (refused) {
        TZAVRegedit::BeginGroup(QStringLiteral("Common"));
        TZAVRegedit::SetValue(QStringLiteral("UpgradeServerUrl"),
                              QStringLiteral("http://127.0.0.1:%1").arg(TFakeServices::FreePort()));
        TZAVRegedit::EndGroup();
    }
    TDialogCounter dialogs;
    // Installed on the application before the window is built, so it sees the events of every
    // widget made afterwards.
    qApp->installEventFilter(&dialogs);
    MakeWindow();
    QSignalSpy finished(UpdateWidget(), &TVersionUpdateWidget::UpdateCheckFinished);
    m_window->show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 15000);
    // The login request proves that the start goes on after the check.
    QTRY_VERIFY_WITH_TIMEOUT(!m_rig.Requests(QLatin1String(kLogin)).isEmpty(), 10000);
    // Gives a late dialog or a second end signal the time to show up before the counts are
    // compared.
    QTest::qWait(300);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(dialogs.shown, 0);
    QCOMPARE(m_rig.Requests(QLatin1String(kCheck)).size(), refused ? 0 : 1);
    qApp->removeEventFilter(&dialogs);
}

void TestUpdatePage::answers_data()
{
    // steps lists the dialogs in the order they must appear, each with its answer. closes says
    // that the row ends the program, stored that the installer's path and MD5 are left in the
    // settings for the launch.
    QTest::addColumn<QString>("policy");
    QTest::addColumn<QJsonObject>("modes");
    QTest::addColumn<bool>("launcher");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("stored");
    const QString f = QStringLiteral("1");
    const QString o = QStringLiteral("0");
    const QJsonObject none;
    const QJsonObject missing{{QStringLiteral("status"), 404}};
    // The 404 is given once; the next request gets the real file.
    const QJsonObject missingOnce{{QStringLiteral("status"), 404}, {QStringLiteral("statusTimes"), 1}};
    // One Upgrade and four Retry answers make five downloads, and Cancel answers the fifth
    // failure: eleven steps in all.
    const QStringList failFive = TextList(
        {"UpdateQuestion:Upgrade", "UpdateDialog:", "UpdateQuestion:Retry", "UpdateDialog:", "UpdateQuestion:Retry",
         "UpdateDialog:", "UpdateQuestion:Retry", "UpdateDialog:", "UpdateQuestion:Retry",
         "UpdateDialog:", "UpdateQuestion:Cancel"});
    QTest::newRow("forced Exit") << f << none << true << TextList({"UpdateQuestion:Exit"}) << true << false;
    QTest::newRow("forced failure Cancel")
        << f << missing << true << TextList({"UpdateQuestion:Upgrade", "UpdateDialog:", "UpdateQuestion:Cancel"})
        << true << false;
    // A forced update goes from the finished download straight to the install, without the Install
    // question an optional one asks.
    QTest::newRow("forced downloaded, no question")
        << f << none << true << TextList({"UpdateQuestion:Upgrade", "UpdateDialog:"}) << true << true;
    QTest::newRow("optional Install") << o << none << true
                                      << TextList({"UpdateQuestion:Upgrade", "UpdateDialog:", "UpdateQuestion:Install"})
                                      << true << true;
    QTest::newRow("optional Not now") << o << none << true << TextList({"UpdateQuestion:Not now"}) << false << false;
    QTest::newRow("optional Install later")
        << o << none << true << TextList({"UpdateQuestion:Upgrade", "UpdateDialog:", "UpdateQuestion:Install later"})
        << false << false;
    // The file is damaged after its download, so the MD5 must be checked again when Install is
    // pressed; the failure leads to Retry and a fresh download.
    QTest::newRow("a byte changed while the install question is open")
        << o << none << true
        << TextList({"UpdateQuestion:Upgrade", "UpdateDialog:", "UpdateQuestion:Install:corrupt",
                     "UpdateQuestion:Retry", "UpdateDialog:", "UpdateQuestion:Install later"})
        << false << false;
    QTest::newRow("404, Retry, then a good file")
        << o << missingOnce << true
        << TextList({"UpdateQuestion:Upgrade", "UpdateDialog:", "UpdateQuestion:Retry",
                     "UpdateDialog:", "UpdateQuestion:Install later"})
        << false << false;
    QTest::newRow("five failures in a row") << o << missing << true << failFive << false << false;
    // Without a launcher the install cannot start: a message appears instead and nothing is
    // stored. The optional update leaves the window open, the forced one still closes it.
    QTest::newRow("no launcher, optional")
        << o << none << false
        << TextList({"UpdateQuestion:Upgrade", "UpdateDialog:", "UpdateQuestion:Install", "TMessageDialog:ok"}) << false
        << false;
    QTest::newRow("no launcher, forced") << f << none << false
                                         << TextList({"UpdateQuestion:Upgrade", "UpdateDialog:", "TMessageDialog:ok"})
                                         << true << false;
}

// Runs one whole update conversation inside the real application loop, then checks what is left:
// the window, the signals, the requests, the settings and, where something was stored, the launch.
void TestUpdatePage::answers()
{
    QFETCH(QString, policy);
    QFETCH(QJsonObject, modes);
    QFETCH(bool, launcher);
    QFETCH(QStringList, steps);
    QFETCH(bool, closes);
    QFETCH(bool, stored);
    Serve(policy, modes);
    // A failed check inside Serve leaves only that method, so the row has to be stopped here.
    if (QTest::currentTestFailed())
        return;
    if (!launcher)
        SetLauncher(QString());
    MakeWindow();
    QSignalSpy finished(UpdateWidget(), &TVersionUpdateWidget::UpdateCheckFinished);
    QSignalSpy exits(m_window.get(), &TMainWindow::sgl_exit);
    TDialogDriver driver;
    for (const QString& step : qAsConst(steps))
        Expect(driver, step);
    // The program's loop ends with the window's close; a finished check ends it here too.
    connect(UpdateWidget(), &TVersionUpdateWidget::UpdateCheckFinished, qApp, &QCoreApplication::quit,
            Qt::QueuedConnection);
    // Shown from inside exec, because a quit that comes before the loop starts would have no
    // effect.
    QTimer::singleShot(0, m_window.get(), [this] { m_window->show(); });
    // A row that hangs ends with code 99, which fails the comparison below instead of blocking the
    // run.
    QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY2(driver.WaitDone(1000), qPrintable(driver.Failure()));
    QCOMPARE(driver.Answered().size(), steps.size());
    // The end of the check is reported only when the program goes on; a row that closes it must
    // give the exit signal instead.
    QCOMPARE(finished.size(), closes ? 0 : 1);
    QCOMPARE(m_window->isVisible(), !closes);
    QCOMPARE(exits.size(), closes ? 1 : 0);
    QCOMPARE(UninitDoneCount::Count().load(), closes ? 1 : 0);
    if (closes) {
        QCOMPARE(exits.at(0).at(0).toString(), QStringLiteral("exiting"));
        // A login that started in spite of the close would show up in this time.
        QTest::qWait(300);
        QCOMPARE(m_rig.Requests(QLatin1String(kLogin)).size(), 0);
    } else {
        // The login starts (and is answered before the next row's clean server).
        QTRY_VERIFY_WITH_TIMEOUT(!m_rig.Requests(QLatin1String(kLogin)).isEmpty(), 10000);
        QTest::qWait(200);
    }
    // One progress dialog at a time, every one opened from the same loop depth.
    for (int i = 0; i < m_dialogLevels.size(); ++i) {
        QCOMPARE(m_dialogsOpen.at(i), 1);
        QCOMPARE(m_dialogLevels.at(i), m_dialogLevels.at(0));
    }
    const TCommonApp* app = TCommonApp::Instance();
    QCOMPARE(app->GetSoftwareUpdateInstallPath(), stored ? InstallerPath() : QString());
    QCOMPARE(app->GetSoftwareUpdateInstallMd5(), stored ? Md5(TFakeServices::FileContent(kSize, kSeed)) : QString());
    // The message is the last step, so its text is the last one recorded. It must name the
    // installer's path.
    if (steps.last().startsWith(QLatin1String("TMessageDialog")))
        QVERIFY2(m_messages.last().contains(InstallerPath()), qPrintable(m_messages.last()));
    if (stored) {
        // Starts the stored installer after the loop has returned. The launcher must get exactly
        // one argument, the installer's canonical path; trimming removes the newline the script
        // adds.
        TUpdateInstaller::Run(TZAVDir::GetDirVersion());
        QFile args(m_launcher + QStringLiteral(".args"));
        // The script runs as its own process, and the shell creates the file before printf fills
        // it, so existence alone is not enough.
        QTRY_VERIFY(args.exists() && args.size() > 0);
        QVERIFY(args.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(args.readAll()).trimmed(), QFileInfo(InstallerPath()).canonicalFilePath());
    }
}

// Hides and shows the same window without resetting the first-show memory: the count of check
// requests must stay at one.
void TestUpdatePage::secondShowDoesNotCheckAgain()
{
    MakeWindow();
    QSignalSpy finished(UpdateWidget(), &TVersionUpdateWidget::UpdateCheckFinished);
    m_window->show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    m_window->hide();
    m_window->show();
    QTest::qWait(500);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_rig.Requests(QLatin1String(kCheck)).size(), 1);
}

// The tests need real widgets, so the full application object is made here.
QTEST_MAIN(TestUpdatePage)
#include "TestUpdatePage.moc"
