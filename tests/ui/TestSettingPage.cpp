// The settings page in the real main window, offscreen: section navigation, the General
// section's app.ini and user-store writes, the autorun entry through the real monitor modes
// (this program stands in for the program file), and the play settings' hotarea.ini.
#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "device/DeviceMonitor.h"
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "library/TUserRecordManager.h"
#include "library/TUsersFile.h"
#include "player/THotAreaWidget.h"
#include "player/TPlayerManager.h"
#include "tests/library/TLibraryTestFiles.h"
#include "tests/support/DeviceMonitorDispatch.h"
#include "tests/support/TDialogDriver.h"
#include "tests/support/THttpTestConfig.h"
#include "ui/TCenterWidget.h"
#include "ui/TColorPickerWidget.h"
#include "ui/TMainWindow.h"
#include "ui/TSettingGeneralWidget.h"
#include "ui/TSettingPlayWidget.h"
#include "ui/TSettingWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The folder dialog answered as a user does: the folder typed, then Enter.
void ChooseFolder(TDialogDriver& driver, const QString& folder)
{
    // Call this before the click that opens the dialog, then wait with WaitDone(). The folder is
    // captured by value because the dialog appears only after this function has returned.
    // "fileNameEdit" is the object name of the line edit in Qt's own file dialog, which a native
    // dialog would not have.
    driver.Expect(QStringLiteral("QFileDialog"), [folder](TDialogDriver& d) {
        d.Type(QStringLiteral("fileNameEdit"), folder);
        d.Key(Qt::Key_Return);
    });
}

// QSettings objects on one file share their data within a process, so a value set by the page is
// visible here even before it reaches the disk. A missing key gives an invalid QVariant, which
// toInt() turns into 0.
QVariant IniValue(const QString& file, const QString& key)
{
    return QSettings(file, QSettings::IniFormat).value(key);
}

// A click on a check box's indicator, as a user makes it (the box is wider than its text).
void ClickBox(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
    // The next click must not be taken for the second half of a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 10);
}

// The list is empty when the file is absent, so the tests use it to prove that nothing was
// written.
QStringList IniKeys(const QString& file)
{
    return QSettings(file, QSettings::IniFormat).allKeys();
}

QString HotAreaIni()
{
    return TCommonApp::Instance()->GetHotAreaIniFile();
}

// The old file goes first, so that only the given keys exist. The destructor of ini writes the
// file when the function returns, which matters to a test that reads the raw bytes afterwards.
void WriteHotArea(const QMap<QString, QString>& values)
{
    QFile::remove(HotAreaIni());
    QSettings ini(HotAreaIni(), QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ini.setValue(it.key(), it.value());
}

} // namespace

// Qt Test runs the private slots in declaration order, with init() and cleanup() around each test
// and around each row of a data-driven one. The window and hotarea.ini start fresh every time, but
// app.ini is not removed, so values stored there stay for the tests that follow.
class TestSettingPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void sectionsFollowButtonsScrollAndLinks();
    void generalWritesAppIni();
    void downloadFolderIsStoredOnceAndWatched();
    void cancelledFolderDialogWritesNothing();
    void autoLoginFollowsLoginStatus_data();
    void autoLoginFollowsLoginStatus();
    void autoLoginToggleReachesUserStore();
    void monitorTimerRunsOnlyWhileShown();
    void autorunInstallsAndRemovesEntryAndMonitor();
    void failedInstallLeavesBoxUnchecked();
    void playWritesWhatThePlayerLoads();
    void storedValuesOutOfRangeShowDefaultsAndWriteNothing();
    void changesWithoutDragWriteAtOnce_data();
    void changesWithoutDragWriteAtOnce();
    void sliderDragWritesOnReleaseOnly();
    void pickerFollowsChannelsAndClicks();

private:
    TSettingWidget* OpenPage();

    std::unique_ptr<TMainWindow> m_window;
    // Kept until the next init() replaces it, so the folders named in the environment still exist
    // while cleanup() ends the monitor.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestSettingPage::initTestCase()
{
    THttpTestConfig::SetServerValue(QStringLiteral("url/homeserver"), QStringLiteral("https://shop.example/"));
    // Fixed before any window exists, because the tests compare English texts such as the tool tip
    // "Please Login first".
    TCommonApp::Instance()->InitLanguages(QStringLiteral("en"));
}

void TestSettingPage::cleanupTestCase()
{
    // By now the last cleanup() has destroyed the window, while the QApplication in main is still
    // alive.
    TPlayerManager::Shutdown();
    TLibraryManagerNew::Shutdown();
    TUserRecordManager::Shutdown();
    TDeviceManager::Shutdown();
}

void TestSettingPage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Both folders lie inside a new, empty temporary folder, so each test starts without an entry
    // left by the one before. Set again every time because failedInstallLeavesBoxUnchecked points
    // the first one elsewhere.
    qputenv("TAVELO_TEST_SYSTEM_AUTOSTART_DIR", m_dir->filePath(QStringLiteral("xdg/autostart")).toUtf8());
    qputenv("TAVELO_TEST_UDEV_RULES_DIR", m_dir->filePath(QStringLiteral("udev/rules.d")).toUtf8());
    // env just runs the command that follows it, so a command put behind it needs no password. The
    // temporary QSettings is destroyed at the end of the statement, which writes the value to
    // disk.
    QSettings(TCommonApp::Instance()->GetAppIniFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("ElevationCommand"), QStringLiteral("env"));
    QFile::remove(HotAreaIni());
    m_window = std::make_unique<TMainWindow>();
    // The height decides how far the settings page can scroll, and the section test needs enough
    // room to bring About to the top.
    m_window->resize(1220, 732);
}

void TestSettingPage::cleanup()
{
    // The window goes first, so the page's timer is gone before the monitor is ended.
    m_window.reset();
    // Every monitor the page started is ended through the pid in its marker.
    if (IsDeviceMonitorRunning())
        KillDeviceMonitor();
    // The process may take a moment to end, and the next test must not start with a monitor still
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(!IsDeviceMonitorRunning(), 10000);
}

// Opens the page through its link, as the program does. The result is null when another page is in
// front or the window is not exposed in time, so every caller checks it. The page lives in
// m_window and the pointer must not be used after cleanup().
TSettingWidget* TestSettingPage::OpenPage()
{
    m_window->show();
    m_window->OnUrlReceived(QUrl(QStringLiteral("tavelo://setting")));
    auto* page = qobject_cast<TSettingWidget*>(m_window->CenterWidget()->currentWidget());
    if (page && !QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    return page;
}

void TestSettingPage::sectionsFollowButtonsScrollAndLinks()
{
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    QCOMPARE(page->CurrentSection(), int(TSettingWidget::SectionGeneral));
    QCOMPARE(page->SectionButton(TSettingWidget::SectionGeneral)->objectName(),
             QStringLiteral("CommonButtonNoFrameRed"));
    const int general = page->GeneralSection()->height();
    const int play = page->PlaySection()->height();
    QScrollBar* bar = page->ScrollArea()->verticalScrollBar();
    // A scroll bar clamps its value to the maximum, so without this room the click on About would
    // stop short and the comparison below would fail for the wrong reason.
    QVERIFY2(bar->maximum() >= general + play + 2, "the page leaves room to scroll to About");

    QTest::mouseClick(page->SectionButton(TSettingWidget::SectionAbout), Qt::LeftButton);
    // One pixel separates neighbouring sections. With heights of 400 and 300, Play starts at 401
    // and About at 400 + 300 + 2 = 702.
    QCOMPARE(bar->value(), general + play + 2);
    // The slider counts from the bottom up: General is 2, Play is 1 and About is 0.
    QCOMPARE(page->SectionSlider()->value(), 0);
    QCOMPARE(page->SectionButton(TSettingWidget::SectionAbout)->objectName(), QStringLiteral("CommonButtonNoFrameRed"));
    QCOMPARE(page->SectionButton(TSettingWidget::SectionGeneral)->objectName(), QStringLiteral("CommonButtonNoFrame"));

    // Scrolling until Play's top reaches the view.
    bar->setValue(general + 1);
    QCOMPARE(page->CurrentSection(), int(TSettingWidget::SectionPlay));
    QCOMPARE(page->SectionSlider()->value(), 1);
    QCOMPARE(page->SectionButton(TSettingWidget::SectionPlay)->objectName(), QStringLiteral("CommonButtonNoFrameRed"));
    // One pixel above Play's top the current section is General again, which pins the exact point
    // of change.
    bar->setValue(general);
    QCOMPARE(page->CurrentSection(), int(TSettingWidget::SectionGeneral));

    QTest::mouseClick(page->SectionButton(TSettingWidget::SectionAbout), Qt::LeftButton);
    // The link is opened while the page is already in front and scrolled down; it must still bring
    // the page back to General at the top.
    m_window->OnUrlReceived(QUrl(QStringLiteral("tavelo://setting")));
    QCOMPARE(bar->value(), 0);
    QCOMPARE(page->SectionSlider()->value(), 2);
    QCOMPARE(page->SectionButton(TSettingWidget::SectionGeneral)->objectName(),
             QStringLiteral("CommonButtonNoFrameRed"));
}

void TestSettingPage::generalWritesAppIni()
{
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    TSettingGeneralWidget* general = page->GeneralSection();
    const QString ini = TCommonApp::Instance()->GetAppIniFile();
    QVERIFY(general->LoginPromptBox()->isChecked()); // AutoShowLogin defaults to 1
    ClickBox(general->LoginPromptBox());
    // The stored numbers are those of Qt::CheckState, 0 for unchecked and 2 for checked. The
    // default of 1 also shows as checked.
    QCOMPARE(IniValue(ini, QStringLiteral("AutoShowLogin")).toInt(), 0);
    ClickBox(general->LoginPromptBox());
    QCOMPARE(IniValue(ini, QStringLiteral("AutoShowLogin")).toInt(), 2);

    QComboBox* language = general->LanguageBox();
    QCOMPARE(language->count(), 3);
    QCOMPARE(language->currentIndex(), 0);
    // Each choice differs from the one before it, since a combo box reports no change when its
    // current index is set again.
    language->setCurrentIndex(2);
    QCOMPARE(IniValue(ini, QStringLiteral("Language")).toString(), QStringLiteral("en"));
    language->setCurrentIndex(1);
    QCOMPARE(IniValue(ini, QStringLiteral("Language")).toString(), QStringLiteral("zh_CN"));
}

void TestSettingPage::downloadFolderIsStoredOnceAndWatched()
{
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    TSettingGeneralWidget* general = page->GeneralSection();
    const QString folder = m_dir->filePath(QStringLiteral("goods"));
    QVERIFY(QDir().mkpath(folder));
    QSignalSpy changed(TSignalBridgeManager::Instance(), &TSignalBridgeManager::CurrentDownloadDirChanged);
    const QString ini = TCommonApp::Instance()->GetAppIniFile();
    // The same folder is chosen in both rounds. The second must not add to the history, yet the
    // change signal is expected each time, hence the count of 2 after the loop.
    for (int round = 0; round < 2; ++round) {
        TDialogDriver driver;
        ChooseFolder(driver, folder);
        QTest::mouseClick(general->BrowseButton(), Qt::LeftButton);
        QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
        // The stored folder ends in a slash, while the history getter gives the cleaned path:
        // ".../goods/" here and ".../goods" below.
        QCOMPARE(IniValue(ini, QStringLiteral("Download")).toString(), folder + QLatin1Char('/'));
        QCOMPARE(general->FolderEdit()->text(), folder + QLatin1Char('/'));
        // Chosen twice, listed once (in the form the getter gives).
        QCOMPARE(TCommonApp::Instance()->GetDownloadHistoryDir().count(QDir::cleanPath(folder)), 1);
        // This looks at the stored text itself, so a repeated entry that the getter might hide
        // would still be found.
        QCOMPARE(IniValue(ini, QStringLiteral("HistoryDownDir")).toString().count(QStringLiteral("goods")), 1);
    }
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toString(), folder + QLatin1Char('/'));

    // The file is added after the folder was chosen and nothing asks the library to scan, so it
    // can only appear if the new folder is being watched.
    const QString file = TLibraryTestFiles::Zav(folder, QStringLiteral("copied.zav"), 7);
    QVERIFY(!file.isEmpty());
    TLibraryManagerNew* library = TLibraryManagerNew::Instance();
    QTRY_VERIFY_WITH_TIMEOUT(library->QueryGoodsItemCount(6, 3, 3) == 1, 10000);
    QList<TGoodsItemInfo> rows;
    library->QueryGoodsItemInfo(rows, 6, 3, 3);
    // value(0) gives a default item for an empty list, so a missing row fails the comparison
    // instead of reading out of range.
    QCOMPARE(rows.value(0).filePath, file);
}

void TestSettingPage::cancelledFolderDialogWritesNothing()
{
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    const QString ini = TCommonApp::Instance()->GetAppIniFile();
    // The keys are compared with an earlier list because app.ini is not empty here: init() has
    // already stored ElevationCommand.
    const QStringList before = IniKeys(ini);
    const QString shown = page->GeneralSection()->FolderEdit()->text();
    TDialogDriver driver;
    driver.Expect(QStringLiteral("QFileDialog"), [](TDialogDriver& d) { d.Key(Qt::Key_Escape); });
    QTest::mouseClick(page->GeneralSection()->BrowseButton(), Qt::LeftButton);
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QCOMPARE(IniKeys(ini), before);
    QCOMPARE(page->GeneralSection()->FolderEdit()->text(), shown);
}

void TestSettingPage::autoLoginFollowsLoginStatus_data()
{
    // Only the two account rows, 3 and 5, enable the box. The status is held as a plain int and
    // cast to ELoginStatus in the test.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("logged out") << 0 << false;
    QTest::newRow("unused") << 1 << false;
    QTest::newRow("anonymous") << 2 << false;
    QTest::newRow("account") << 3 << true;
    QTest::newRow("anonymous with pen") << 4 << false;
    QTest::newRow("account with pen") << 5 << true;
}

void TestSettingPage::autoLoginFollowsLoginStatus()
{
    QFETCH(int, status);
    QFETCH(bool, enabled);
    TUserInfo user;
    user.userName = QStringLiteral("alice");
    user.userId = QStringLiteral("1001");
    user.autoLogin = true;
    TLoginManager::Instance()->SetCurrentUser(user);
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    QCheckBox* box = page->GeneralSection()->AutoLoginBox();
    // Set after the page is open, so the box has to follow the change while it is on screen.
    TLoginManager::Instance()->SetLoginStatus(ELoginStatus(status));
    QCOMPARE(box->isEnabled(), enabled);
    QCOMPARE(box->toolTip(), enabled ? QString() : QStringLiteral("Please Login first"));
    if (enabled)
        QVERIFY(box->isChecked());
    // The login manager outlives the window, so the status is put back for the next row.
    TLoginManager::Instance()->SetLoginStatus(LoginNone);
}

void TestSettingPage::autoLoginToggleReachesUserStore()
{
    TUserInfo user;
    user.userName = QStringLiteral("bob");
    user.userId = QStringLiteral("1002");
    TLoginManager::Instance()->SetCurrentUser(user);
    TLoginManager::Instance()->SetLoginStatus(LoginAccount);
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    QCheckBox* box = page->GeneralSection()->AutoLoginBox();
    // Nothing set autoLogin for this user, so the first click turns it on and the second turns it
    // off.
    QVERIFY(!box->isChecked());
    const QString usersFile = TCommonApp::Instance()->GetUsersDir() + QStringLiteral("/users.data");
    for (bool on : {true, false}) {
        ClickBox(box);
        QCOMPARE(box->isChecked(), on);
        // The store as another start of the program reads it.
        TUsersFile file(usersFile, TCommonApp::Instance()->GetConfigDir() + QStringLiteral("/users.key"));
        const TUsersFile::TContent content = file.Load();
        // value() gives a default user for an unknown name, so the presence of the name is checked
        // first.
        QVERIFY(content.users.contains(user.userName));
        QCOMPARE(content.users.value(user.userName).autoLogin, on);
    }
    TLoginManager::Instance()->SetLoginStatus(LoginNone);
}

void TestSettingPage::monitorTimerRunsOnlyWhileShown()
{
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    const QTimer& timer = page->GeneralSection()->MonitorTimer();
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 500);
    // Opening another page hides this one, and later hiding the main window hides its children
    // too; both must stop the timer.
    m_window->OnUrlReceived(QUrl(QStringLiteral("tavelo://player")));
    QVERIFY(!page->isVisible());
    QVERIFY(!timer.isActive());
    m_window->OnUrlReceived(QUrl(QStringLiteral("tavelo://setting")));
    QVERIFY(timer.isActive());
    m_window->hide();
    QVERIFY(!timer.isActive());
}

void TestSettingPage::autorunInstallsAndRemovesEntryAndMonitor()
{
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    QCheckBox* box = page->GeneralSection()->AutoRunBox();
    QVERIFY(!box->isChecked());
    ClickBox(box);
    // The entry and the process appear some time after the click, so both are polled together. The
    // monitor is this same program, started again and caught by DispatchDeviceMonitorMode in main.
    QTRY_VERIFY_WITH_TIMEOUT(IsDeviceMonitorInstalled() && IsDeviceMonitorRunning(), 20000);
    QCOMPARE(page->GeneralSection()->MonitorTimer().interval(), 1000);
    // Ticks after the install keep the box checked.
    QTest::qWait(1200);
    QVERIFY(box->isChecked());

    ClickBox(box);
    QTRY_VERIFY_WITH_TIMEOUT(!IsDeviceMonitorInstalled() && !IsDeviceMonitorRunning(), 20000);
    // Longer than the 1000 ms interval, so at least one tick passes and would show a box that goes
    // back to its old state.
    QTest::qWait(1200);
    QVERIFY(!box->isChecked());
}

void TestSettingPage::failedInstallLeavesBoxUnchecked()
{
    // Both autostart folders lie under a plain file.
    const QString plain = m_dir->filePath(QStringLiteral("plain"));
    // No folder can be created below a regular file, whatever rights the user has, so the install
    // fails in both places.
    QVERIFY(THttpTestConfig::WriteFile(plain, "x"));
    qputenv("TAVELO_TEST_SYSTEM_AUTOSTART_DIR", (plain + QStringLiteral("/autostart")).toUtf8());
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    QCheckBox* box = page->GeneralSection()->AutoRunBox();
    // Changed only around the click, after the page has opened with the normal folder, and put
    // back so that later code finds its configuration again.
    qputenv("XDG_CONFIG_HOME", plain.toUtf8());
    ClickBox(box);
    qputenv("XDG_CONFIG_HOME", config);
    // The box keeps its check right after the click and loses it only once the failure is noticed,
    // so the next line has to wait.
    QVERIFY(box->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!box->isChecked(), 20000);
    QVERIFY(!IsDeviceMonitorInstalled());
    QVERIFY(!IsDeviceMonitorRunning());
}

void TestSettingPage::playWritesWhatThePlayerLoads()
{
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    TSettingPlayWidget* play = page->PlaySection();
    // An absent file: defaults on screen, nothing written.
    QCOMPARE(play->FlashSlider()->value(), 15);
    QCOMPARE(play->AlphaSlider()->value(), 50);
    QCOMPARE(play->ColorPicker()->GetColor(), QColor(Qt::black));
    QVERIFY(IniKeys(HotAreaIni()).isEmpty());

    // The flash slider has five positions for each stored step: 35 / 5 = 7, which the player
    // reports as its limit. Without a drag each of these changes is written at once, so the player
    // can load them straight away.
    play->FlashSlider()->setValue(35);
    play->AlphaSlider()->setValue(100);
    play->ColorPicker()->RedBox()->setValue(200);
    THotAreaWidget player;
    player.LoadSettings();
    QCOMPARE(player.FlashLimit(), 7);
    // The slider holds a percentage and the player an 8-bit alpha, so 100 becomes 255.
    QCOMPARE(player.MaxAlpha(), 255);
    QCOMPARE(player.FillColor().red(), 200);
    QCOMPARE(play->PreviewLabel()->pixmap(Qt::ReturnByValue).toImage().pixelColor(30, 30), QColor(200, 0, 0, 255));
}

void TestSettingPage::storedValuesOutOfRangeShowDefaultsAndWriteNothing()
{
    // Alpha 150 lies above 100 and "abc" is no number, so both fall back to their defaults. Green
    // 128 is valid and must survive beside them, with the absent red and blue read as 0. The
    // window already exists at this point, so the page must not load the file before it is opened.
    WriteHotArea({{QStringLiteral("alpha"), QStringLiteral("150")},
                  {QStringLiteral("duration"), QStringLiteral("abc")},
                  {QStringLiteral("green"), QStringLiteral("128")}});
    QFile file(HotAreaIni());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    TSettingPlayWidget* play = page->PlaySection();
    QCOMPARE(play->AlphaSlider()->value(), 50);
    QCOMPARE(play->FlashSlider()->value(), 15);
    QCOMPARE(play->ColorPicker()->GetColor(), QColor(0, 128, 0));
    // Opened again by name, so a file put in place of the old one would be noticed too. Comparing
    // raw bytes also catches a rewrite that leaves the values alike.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void TestSettingPage::changesWithoutDragWriteAtOnce_data()
{
    // The expected values follow from the defaults: flash goes from 15 to 16 and 16 / 5 = 3, alpha
    // from 50 to 51, a colour channel from 0 to 1. None is 0, because a missing key would read as
    // 0 as well.
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("flash right arrow") << "flash key"
                                       << "duration" << 3;
    QTest::newRow("alpha right arrow") << "alpha key"
                                       << "alpha" << 51;
    QTest::newRow("green spin-box wheel") << "green wheel"
                                          << "green" << 1;
    QTest::newRow("red spin-box arrow") << "red arrow"
                                        << "red" << 1;
}

void TestSettingPage::changesWithoutDragWriteAtOnce()
{
    QFETCH(QString, control);
    QFETCH(QString, key);
    QFETCH(int, expected);
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    TSettingPlayWidget* play = page->PlaySection();
    if (control == QLatin1String("flash key")) {
        QTest::keyClick(play->FlashSlider(), Qt::Key_Right);
        QCOMPARE(play->FlashSlider()->value(), 16);
    } else if (control == QLatin1String("alpha key")) {
        QTest::keyClick(play->AlphaSlider(), Qt::Key_Right);
    } else if (control == QLatin1String("green wheel")) {
        QSpinBox* green = play->ColorPicker()->GreenBox();
        const QPoint centre = green->rect().center();
        // An angle of 120 is one notch of a common mouse wheel, which moves the spin box by one
        // step.
        QWheelEvent wheel(centre, green->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(green, &wheel);
        QCOMPARE(green->value(), 1);
    } else {
        QSpinBox* red = play->ColorPicker()->RedBox();
        // stepUp() is the step that the up arrow makes; this branch serves the "red arrow" row.
        red->stepUp();
    }
    QCOMPARE(IniValue(HotAreaIni(), key).toInt(), expected);
}

void TestSettingPage::sliderDragWritesOnReleaseOnly()
{
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    TSettingPlayWidget* play = page->PlaySection();
    QSlider* flash = play->FlashSlider();
    // setSliderDown() sends the pressed and released signals of a real drag, and the values set in
    // between count as movement.
    flash->setSliderDown(true);
    // 4 / 5 = 0, the lowest step, which has no number to show in the tip. Further on, 50 gives 10
    // with a tip, and 100 gives 20, the top step, again without one.
    flash->setValue(4);
    QVERIFY(!play->FlashTip()->isVisible()); // "None"
    QVERIFY(IniKeys(HotAreaIni()).isEmpty());
    flash->setValue(50);
    QVERIFY(play->FlashTip()->isVisible());
    QCOMPARE(play->FlashTip()->text(), QStringLiteral("10"));
    flash->setValue(100);
    QVERIFY(!play->FlashTip()->isVisible()); // "Always"
    flash->setSliderDown(false);
    QCOMPARE(IniValue(HotAreaIni(), QStringLiteral("duration")).toInt(), 20);
    flash->setSliderDown(true);
    flash->setValue(4);
    flash->setSliderDown(false);
    // The first drag left 20 in the file, so a 0 here was really written and is not a missing key.
    QCOMPARE(IniValue(HotAreaIni(), QStringLiteral("duration")).toInt(), 0);

    QSlider* alpha = play->AlphaSlider();
    alpha->setSliderDown(true);
    alpha->setValue(100);
    // Only this key is looked for, since the flash drags have already put duration into the file.
    QVERIFY(!IniKeys(HotAreaIni()).contains(QStringLiteral("alpha")));
    alpha->setSliderDown(false);
    QCOMPARE(IniValue(HotAreaIni(), QStringLiteral("alpha")).toInt(), 100);
    QCOMPARE(play->PreviewLabel()->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0).alpha(), 255);
}

void TestSettingPage::pickerFollowsChannelsAndClicks()
{
    TSettingWidget* page = OpenPage();
    QVERIFY(page);
    TColorPickerWidget* picker = page->PlaySection()->ColorPicker();
    picker->SetColor(QColor(0, 100, 200));
    // Created after SetColor(), so only the change of the red box is counted.
    QSignalSpy changed(picker, &TColorPickerWidget::ColorChanged);
    picker->RedBox()->setValue(150);
    QCOMPARE(changed.count(), 1);
    const QColor now(150, 100, 200);
    QCOMPARE(picker->GetColor(), now);
    QCOMPARE(picker->GreenBox()->value(), 100);
    QCOMPARE(picker->BlueBox()->value(), 200);
    // QRect::center() rounds towards the top left for an even size, which the added point makes up
    // for. The colour (150, 100, 200) has hue 270 and saturation 121, so the middle is at x = 5 +
    // 135 = 140 and y = 5 + 127 - 60 = 72.
    QCOMPARE(picker->HueSaturationCursor()->geometry().center() + QPoint(1, 1),
             QPoint(5 + now.hslHue() / 2, 5 + 127 - now.hslSaturation() / 2));
    // Lightness 150 gives y = 5 + 127 - 75 - 3 = 54.
    QCOMPARE(picker->LightnessCursor()->pos(), QPoint(202, 5 + 127 - now.lightness() / 2 - 3));
    QSignalSpy finished(picker, &TColorPickerWidget::EditingFinished);
    // Sent by hand in place of Enter or a loss of focus in the box.
    emit picker->RedBox()->editingFinished();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(IniValue(HotAreaIni(), QStringLiteral("red")).toInt(), 150);
    // Blue came from SetColor() and not from its box, so this shows that the whole colour is
    // stored.
    QCOMPARE(IniValue(HotAreaIni(), QStringLiteral("blue")).toInt(), 200);

    // The field's top-left corner: hue 0, saturation 254.
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The cursor formula turned round: x = 5 gives (5 - 5) * 2 = 0 and y = 5 gives (127 - 0) * 2 =
    // 254.
    QCOMPARE(picker->GetColor().hslHue(), 0);
    QCOMPARE(picker->GetColor().hslSaturation(), 254);
    const QColor picked = picker->GetColor();
    changed.clear();
    // The field covers y from 5 to 132, so y = 153 lies below it, and x = 50 is far left of the
    // lightness cursor. Such a click must change nothing.
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, QPoint(50, 5 + 128 + 20));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(picker->GetColor(), picked);

    // A grey has no hue: its cursor sits on the field's left edge.
    picker->SetColor(QColor(128, 128, 128));
    // hslHue() is -1 for a grey, and -1 / 2 is 0 in integer division, so the same formula still
    // gives 5. The added 1 again corrects the rounding of center().
    QCOMPARE(picker->HueSaturationCursor()->geometry().center().x() + 1, 5);
}

int main(int argc, char** argv)
{
    // The autorun functions start this program in the monitor modes.
    int exitCode = 0;
    // This comes before QApplication and the tests, because a process started as a monitor must do
    // that work and leave with its own exit code instead of running the tests again.
    if (DispatchDeviceMonitorMode(argc, argv, &exitCode))
        return exitCode;
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Declared after app and so destroyed before it, since widgets must not outlive the
    // QApplication.
    TestSettingPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSettingPage.moc"
