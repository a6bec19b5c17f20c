// A pen that has become ready, in the real window with the real device manager over a stand-in
// devicehub, the account stand-in and its version and file services: the firmware check, the
// download question, the copy onto the pen, and the offline records the pen hands over.
#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVSupport.h"
#include "libcoretools/TZAVVersionDevice.h"
#include "library/TLoginManager.h"
#include "tests/device/TFakeDeviceHub.h"
#include "tests/device/TFakePenTable.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"
#include "tests/library/TAccountRig.h"
#include "tests/support/CoreToolsFakeServices.h"
#include "tests/support/TDialogDriver.h"
#include "tests/support/THttpTestConfig.h"
#include "tests/support/TWindowManagers.h"
#include "tests/ui/TRecordingPage.h"
#include "ui/TCenterWidget.h"
#include "ui/TMainWindow.h"
#include "ui/TMenuWidget.h"
#include "ui/TPenReady.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#ifndef TAVELO_CLOSE_RUNS
// The number of rounds closeDuringACopyLeavesNoThread() runs. The guard lets a build pass a larger
// number without touching this file.
#define TAVELO_CLOSE_RUNS 1
#endif

namespace {
// The product path is a prefix, completed by the product's name, so Requests() compares with
// startsWith. The check path is used whole.
const char* const kProductPath = "/upgrade/versionserver/openapi/v1/product/info/";
const char* const kCheckPath = "/upgrade/versionserver/openapi/v1/version/checkLatestVersion";
// These texts are compared with what the dialogs show, letter by letter, so they have to change
// together with the program's wording.
const char* const kQuestion = "Reading pen firmware exist new version, whether to download upgrade?";
const char* const kSuccess = "Firmware update success,please pull out the device and wait to reboot";
const char* const kFailed = "Firmware update failed";
const int kArrival = 0;
const int kRemoval = 1;

TFakePenTable::TPen PenA()
{
    TFakePenTable::TPen pen;
    pen.serial = "ZAV3705000042";
    return pen;
}

// Differs from pen A in serial and identifier base. With the default model it is offered the same
// firmware as pen A; passing "ZAV-3800" makes it a pen with a product entry of its own.
TFakePenTable::TPen PenB(const char* model = "ZAV-3705")
{
    TFakePenTable::TPen pen;
    pen.serial = "ZAV3800000077";
    pen.model = model;
    pen.identifierBase = 0x30;
    return pen;
}

// Runs the pen's info block through the program's own parser, so a test expects the same id the
// program computes. The block is a temporary that lives until the end of this statement, long
// enough for data() to be read.
QString IdOf(const TFakePenTable::TPen& pen)
{
    return TDeviceInfo::FromInfoBlock(TFakePenTable::InfoBlock(pen).data()).GetDeviceId();
}

EDeviceStatus Device()
{
    return TDeviceManager::Instance()->GetDeviceStatus();
}

// The log gathered since the last clear(). Tests clear it just before the step they watch, so that
// Logged() cannot match a line from an earlier test.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

// Keeps the message and passes it on, so the normal test output stays complete.
void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages << text;
    g_previous(type, context, text);
}

bool Logged(const char* text)
{
    for (const QString& message : qAsConst(g_messages))
        if (message.contains(QLatin1String(text)))
            return true;
    return false;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    return QDir().mkpath(QFileInfo(path).path()) && THttpTestConfig::WriteFile(path, bytes);
}

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty file in a
// comparison.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A firmware release of the version service.
struct TRelease {
    QString system;
    QString file;
    QString versionNum;
    qint64 size = 150000;
    int seed = 1;
    QJsonObject modes;
};

TRelease Release(const char* system, const char* file, qint64 size = 150000, const QJsonObject& modes = {})
{
    TRelease release;
    release.system = L(system);
    release.file = L(file);
    release.versionNum = L("0.0.0.5000");
    release.size = size;
    // Gives a seed from 1 to 1000 that depends on the size alone: 150000 gives 1, and 8 MiB, which
    // is 8388608 bytes, gives 609.
    release.seed = static_cast<int>(size % 1000) + 1;
    release.modes = modes;
    return release;
}
} // namespace

class TestPenFirmware : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void firmwareCheck_data();
    void firmwareCheck();
    void yesCopiesTheServedFile();
    void failedCopyKeepsTheOlderFile_data();
    void failedCopyKeepsTheOlderFile();
    void penGoneBeforeTheEnd_data();
    void penGoneBeforeTheEnd();
    void removedWhileTheQuestionIsOpen();
    void removedWhileTheQueryIsHeld();
    void anotherModelSaysYesDuringTheFirstDownload();
    void downloadListLines();
    void offlineLists_data();
    void offlineLists();
    void clickHistoryGoesUpWithTheDeviceId();
    void closeDuringACopyLeavesNoThread();

private:
    bool Open();
    bool Plug(const TFakePenTable::TPen& pen);
    bool Pull(const TFakePenTable::TPen& pen);
    // The removal is sent; nothing waits for it (for use inside a nested wait of the bar).
    void PullNow(const TFakePenTable::TPen& pen);
    bool Ready(const TFakePenTable::TPen& pen);
    // The products' system names, and the releases with their files.
    bool Serve(const QMap<QString, QStringList>& products, const QList<TRelease>& releases);
    QByteArray Content(const TRelease& release) const { return TFakeServices::FileContent(release.size, release.seed); }
    int Requests(const char* prefix);
    int FileRequests(const QString& name);
    // The systems of the list that were checked, in order (the window's own check of the
    // program is not among them).
    QStringList Checked(const QStringList& systems) const;
    QString PenPath(const QString& relative) const { return m_root.filePath(L("penE/") + relative); }
    // The version checker is looked up as a child of the menu bar, so this is valid only between
    // Open() and the end of the window, and the pointer must be fetched again after each Open().
    TZAVVersionDevice* Checker() const { return m_window->MenuWidget()->findChild<TZAVVersionDevice*>(); }
    // Pen A says yes to a.bin and goes once its download has begun.
    bool YesThenPull(QStringList* seen);
    // The next message box: its texts go to seen, and the button of that text ends it (empty: closed).
    static void Answer(TDialogDriver& driver, const char* button, QStringList* seen);

    QTemporaryDir m_root;
    TAccountRig m_rig;
    // Declared before m_hub, which is started with this table's handler. Members are destroyed in
    // reverse order, so the hub goes first.
    TFakePenTable m_pens;
    std::unique_ptr<TFakeDeviceHub> m_hub;
    std::unique_ptr<TMainWindow> m_window;
    // Serials of the pens that are plugged in at the moment. cleanup() uses it to pull what a
    // failed test left behind.
    std::vector<std::string> m_plugged;
};

// Runs once. The message handler comes first so that the startup is logged too, and the
// environment variables are set before the rig, the hub and the first window exist, so their
// values are in place from the beginning.
void TestPenFirmware::initTestCase()
{
    g_previous = qInstallMessageHandler(Capture);
    // Types carried by signals must be registered before a QSignalSpy can record them or a queued
    // connection can deliver them.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    qRegisterMetaType<EZAVDownloadStatus>("EZAVDownloadStatus");
    qRegisterMetaType<QList<QPair<QString, int>>>();
    qputenv("TAVELO_TEST_ACCOUNT_TIMEOUT_MS", "3000");
    qputenv("TAVELO_TEST_VERSION_TIMEOUT_MS", "4000");
    qputenv("TAVELO_TEST_DRIVES", QByteArray("E=") + QFile::encodeName(m_root.filePath(L("penE"))));
    QVERIFY(m_rig.Start());
    TZAVSupport::Create(MainProgramRecord());
    m_hub = TFakeDeviceHub::StartServing(m_pens.Handler());
    QVERIFY(m_hub);
}

// QtTest calls this before each test function and again before each data row, so rows do not see
// each other's files.
void TestPenFirmware::init()
{
    QVERIFY(m_rig.Reset());
    PointCommonAddressesAt(m_rig.Fake());
    QDir(m_root.filePath(L("penE"))).removeRecursively();
    // The Info folder is needed even by tests that write nothing there, because mkfifo() in
    // offlineLists() does not create folders.
    QVERIFY(QDir().mkpath(PenPath(L("Info"))));
    // Empties the download folder, so a firmware file from an earlier test cannot stand in for a
    // new download.
    QDir(TZAVDir::GetDirVersion()).removeRecursively();
    QDir().mkpath(TZAVDir::GetDirVersion());
    TLoginManager::Shutdown();
    // The login prompt is off by default, so that it does not mix with the message boxes under
    // test. Tests that need it as a sign that the ready steps went on switch it to 1.
    TCommonApp::Instance()->SetAutoShowLogin(0);
}

void TestPenFirmware::cleanup()
{
    // Loops over a copy, because Pull() erases from m_plugged and would invalidate the iteration.
    // The pens go before the window, so the removal is still handled by a complete program.
    for (const std::string& serial : std::vector<std::string>(m_plugged)) {
        TFakePenTable::TPen pen;
        pen.serial = serial;
        Pull(pen);
    }
    m_window.reset();
}

void TestPenFirmware::cleanupTestCase()
{
    // The managers are ended while the hub still serves, so they do not lose their connection in
    // the middle of shutting down.
    ShutdownWindowManagers();
    m_hub.reset();
}

bool TestPenFirmware::Open()
{
    QJsonObject accounts = TAccountRig::Accounts();
    QJsonObject pens = accounts.value(L("pens")).toObject();
    // Enters the ids of all pens used in this class, including pen B in both of its models, before
    // the service is asked about them.
    for (const QString& id : {IdOf(PenA()), IdOf(PenB()), IdOf(PenB("ZAV-3800"))})
        pens.insert(id, QJsonValue::Null);
    accounts.insert(L("pens"), pens);
    if (!m_rig.Fake().SetAccounts(accounts))
        return false;
    TUserInfo nobody;
    // Clears the user through the present instance and then ends it, so the window built next
    // starts with a new login manager.
    TLoginManager::Instance()->SetCurrentUser(nobody);
    TLoginManager::Shutdown();
    m_window = std::make_unique<TMainWindow>();
    // Registered before show() and StartLogin(), so the centre widget has the recording pages by
    // the time anything is opened.
    TRecordingPage::RegisterAll(m_window->CenterWidget());
    m_window->show();
    // The spy must exist before StartLogin(), or an early InitDone would be missed and the wait
    // below would run into its timeout.
    QSignalSpy linkUp(TDeviceManager::Instance()->GetProcessor(), &TZAVDeviceProcessor::InitDone);
    // Remembers across tests that the link is up, as no second InitDone can be expected. It is set
    // only after a successful wait, so a failed first try makes the next Open() wait again.
    static bool started = false;
    m_window->MenuWidget()->StartLogin();
    if (!QTest::qWaitFor([] { return TLoginManager::Instance()->GetLoginStatus() == ELoginStatus::LoginAnonymous; },
                         15000))
        return false;
    // The device link starts once per process.
    if (!started && !QTest::qWaitFor([&] { return !linkUp.isEmpty(); }, 20000))
        return false;
    started = true;
    return true;
}

// True means that the pen was noticed, not that it is ready; Ready() waits for that. The pen
// enters the table before the event, so the hub can answer questions about it at once. The arrival
// is sent again every 300 ms, up to 30 times or about 9 seconds, until the status leaves
// DeviceDisconnected.
bool TestPenFirmware::Plug(const TFakePenTable::TPen& pen)
{
    m_pens.Add(pen);
    m_plugged.push_back(pen.serial);
    for (int i = 0; i < 30 && Device() == DeviceDisconnected; ++i) {
        m_hub->Publish(TFakeDeviceHub::DeviceEvent(kArrival, pen.drive, pen.serial, pen.serial));
        (void)QTest::qWaitFor([] { return Device() != DeviceDisconnected; }, 300);
    }
    return Device() != DeviceDisconnected;
}

void TestPenFirmware::PullNow(const TFakePenTable::TPen& pen)
{
    // The table entry goes first, so the pen no longer answers by the time its removal is
    // announced.
    m_pens.Remove(pen.serial);
    m_plugged.erase(std::remove(m_plugged.begin(), m_plugged.end(), pen.serial), m_plugged.end());
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(kRemoval, pen.drive, pen.serial, pen.serial));
}

bool TestPenFirmware::Pull(const TFakePenTable::TPen& pen)
{
    PullNow(pen);
    return QTest::qWaitFor([] { return Device() == DeviceDisconnected; }, 15000);
}

// Checks the serial as well as the status, since the status alone could still belong to another
// pen.
bool TestPenFirmware::Ready(const TFakePenTable::TPen& pen)
{
    return QTest::qWaitFor(
        [&] { return Device() == DeviceReady && TPenReady::ReadyPen().serial.toStdString() == pen.serial; }, 20000);
}

// Fills the version and file services. A model missing from products gets no reply, which is how
// the "query fails" row makes the query fail. Each release is entered under its system name with
// the address, version and MD5 of its file. The result is false as soon as a file cannot be added,
// in which case the version replies are not set.
bool TestPenFirmware::Serve(const QMap<QString, QStringList>& products, const QList<TRelease>& releases)
{
    QJsonObject productReplies;
    for (auto it = products.begin(); it != products.end(); ++it)
        productReplies.insert(
            L("ZAVDevicePenReader_") + it.key(),
            QJsonObject{{L("returnCode"), L("00000000")},
                        {L("data"), QJsonObject{{L("systemNames"), QJsonArray::fromStringList(it.value())}}}});
    QJsonObject checks;
    for (const TRelease& release : releases) {
        const QJsonObject data{
            {L("versionNum"), release.versionNum},
            {L("updatePolicy"), L("0")},
            {L("fileName"), release.file},
            {L("filePath"), QString(m_rig.Fake().BaseUrl(L("files")) + L("/") + release.file)},
            {L("fileMd5"),
             QString::fromLatin1(QCryptographicHash::hash(Content(release), QCryptographicHash::Md5).toHex())}};
        checks.insert(release.system, QJsonObject{{L("returnCode"), L("00000000")}, {L("data"), data}});
        if (!m_rig.Fake().AddFile(QJsonObject{{L("name"), release.file},
                                              {L("size"), release.size},
                                              {L("seed"), release.seed},
                                              {L("modes"), release.modes}}))
            return false;
    }
    return m_rig.Fake().SetVersions(QJsonObject{{L("check"), checks}, {L("products"), productReplies}});
}

// Counts the requests whose path starts with the prefix since the rig was last reset.
int TestPenFirmware::Requests(const char* prefix)
{
    int count = 0;
    for (const QJsonValue& record : m_rig.Fake().Requests())
        count += record.toObject().value(L("path")).toString().startsWith(QLatin1String(prefix)) ? 1 : 0;
    return count;
}

QStringList TestPenFirmware::Checked(const QStringList& systems) const
{
    QStringList checks;
    for (const QJsonValue& record : m_rig.Requests(L(kCheckPath))) {
        const QString name = TAccountRig::Checks(record.toObject()).value(L("systemName")).toString();
        if (systems.contains(name))
            checks << name;
    }
    return checks;
}

int TestPenFirmware::FileRequests(const QString& name)
{
    // A file without statistics gives a missing value, which toInt() turns into 0.
    return m_rig.Fake().FileStats(name).value(L("requests")).toInt();
}

// Returns with the pen gone and the download under way. The request count proves that the download
// has begun; that it is still running depends on the caller serving a throttled file.
bool TestPenFirmware::YesThenPull(QStringList* seen)
{
    TDialogDriver driver;
    Answer(driver, "yes", seen);
    if (!Plug(PenA()) || !driver.WaitDone(30000))
        return false;
    return QTest::qWaitFor([this] { return FileRequests(L("a.bin")) == 1; }, 10000) && Pull(PenA());
}

// Registers the reply and returns at once; the handler runs later, when the box opens. It
// therefore copies the button text and the pointer, and the list behind seen has to live until the
// driver is done.
void TestPenFirmware::Answer(TDialogDriver& driver, const char* button, QStringList* seen)
{
    const QString text = QString::fromLatin1(button);
    driver.Expect(
        L("TMessageDialog"),
        [text, seen](TDialogDriver& d) {
            *seen << d.Texts();
            if (text.isEmpty())
                d.Close();
            else
                d.Click(QString(), text);
            // Waits for the box to be gone, so the next expectation cannot meet the same box
            // again.
            d.WaitClosed();
        },
        30000);
}

// The pen reports firmware 0.0.0.4321. A pen of kind 2 causes no product request at all. Otherwise
// the first system name ending in a lower-case "_fw" is checked: of a_FW, a_fw and b_fw that is
// a_fw, and neither a_FW nor a_fw_x counts. The question appears for 0.0.0.4322 but not for
// 0.0.0.4321.
void TestPenFirmware::firmwareCheck_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("systems"); // the product's system names ("-": no product reply)
    QTest::addColumn<QString>("serverVersion");
    QTest::addColumn<int>("products");        // product requests
    QTest::addColumn<QStringList>("checked"); // systems checked
    QTest::addColumn<bool>("question");

    QTest::newRow("book disk") << 2 << TextList({"a_fw"}) << L("0.0.0.5000") << 0 << QStringList() << false;
    QTest::newRow("query fails") << 1 << TextList({"-"}) << L("0.0.0.5000") << 1 << QStringList() << false;
    QTest::newRow("no _fw name") << 1 << TextList({"a_FW", "a_fw_x"}) << L("0.0.0.5000") << 1 << QStringList() << false;
    QTest::newRow("first _fw, same version")
        << 1 << TextList({"a_FW", "a_fw", "b_fw"}) << L("0.0.0.4321") << 1 << TextList({"a_fw"}) << false;
    QTest::newRow("first _fw, newer") << 1 << TextList({"a_fw", "b_fw"}) << L("0.0.0.4322") << 1 << TextList({"a_fw"})
                                      << true;
}

void TestPenFirmware::firmwareCheck()
{
    QFETCH(int, kind);
    QFETCH(QStringList, systems);
    QFETCH(QString, serverVersion);
    QFETCH(int, products);
    QFETCH(QStringList, checked);
    QFETCH(bool, question);
    TRelease a = Release("a_fw", "a.bin");
    a.versionNum = serverVersion;
    const TRelease b = Release("b_fw", "b.bin", 140000);
    QMap<QString, QStringList> offered;
    // With "-" the model is left out of the products, so the query is sent but gets no usable
    // reply.
    if (systems != TextList({"-"}))
        offered.insert(L("ZAV-3705"), systems);
    QVERIFY(Serve(offered, {a, b}));
    // The offline records come after the firmware check: their signal says it is over.
    QVERIFY(WriteFile(PenPath(L("Info/ZAVDownloadList.dat")), "1234567890,03\r\n"));
    QSignalSpy lists(TSignalBridgeManager::Instance(), &TSignalBridgeManager::SearchPrefixCodeList);
    QVERIFY(Open());
    QStringList seen;
    TDialogDriver driver;
    if (question)
        Answer(driver, "no", &seen);
    TFakePenTable::TPen pen = PenA();
    pen.kind = kind;
    // Cleared right before the arrival, so the installed version found in the log below comes from
    // this pen's check.
    g_messages.clear();
    QVERIFY(Plug(pen));
    QVERIFY(Ready(pen));
    QTRY_VERIFY_WITH_TIMEOUT(!lists.isEmpty(), 20000);
    QVERIFY2(driver.WaitDone(20000), qPrintable(driver.Failure()));
    QCOMPARE(Requests(kProductPath), products);
    QCOMPARE(Checked(systems), checked);
    if (!checked.isEmpty())
        QVERIFY(Logged("0.0.0.4321"));
    QCOMPARE(seen.contains(L(kQuestion)), question);
    // Even where the question was asked nothing may be fetched, because the answer was "no".
    QCOMPARE(FileRequests(L("a.bin")) + FileRequests(L("b.bin")), 0);
}

// The good case from start to end: the question is answered with yes, the file is downloaded once,
// replaces the older one on the pen, and a second box reports success.
void TestPenFirmware::yesCopiesTheServedFile()
{
    const TRelease a = Release("a_fw", "a.bin");
    QVERIFY(Serve({{L("ZAV-3705"), TextList({"a_fw"})}}, {a}));
    // An older firmware on the pen is replaced.
    QVERIFY(WriteFile(PenPath(L("update/a.bin")), "older firmware"));
    QVERIFY(Open());
    // A listener connected after the bar has seen "ready" when the question opens.
    QList<int> statuses;
    QObject listener;
    // Qt calls slots in the order they were connected, so this one runs after the bar's. Had the
    // bar opened the question inside its own slot, this listener would still be waiting for its
    // turn and the list copied at the question would lack DeviceReady.
    connect(TDeviceManager::Instance(), &TDeviceManager::DeviceStatusChanged, &listener,
            [&statuses](EDeviceStatus status) { statuses << int(status); });
    QStringList seen;
    QList<int> seenAtQuestion;
    TDialogDriver driver;
    driver.Expect(
        L("TMessageDialog"),
        [&](TDialogDriver& d) {
            seen << d.Texts();
            seenAtQuestion = statuses;
            d.Click(QString(), L("yes"));
            d.WaitClosed();
        },
        30000);
    Answer(driver, "", &seen);
    QVERIFY(Plug(PenA()));
    QVERIFY2(driver.WaitDone(60000), qPrintable(driver.Failure()));
    QVERIFY2(seen.contains(L(kQuestion)), qPrintable(seen.join(L("|"))));
    QVERIFY2(seen.contains(L(kSuccess)), qPrintable(seen.join(L("|"))));
    QVERIFY(seenAtQuestion.contains(DeviceReady));
    QCOMPARE(ReadFile(PenPath(L("update/a.bin"))), Content(a));
    // The copy is first written under the .part name; none of it may be left after a success.
    QVERIFY(!QFile::exists(PenPath(L("update/a.bin.part"))));
    QCOMPARE(FileRequests(L("a.bin")), 1);
}

void TestPenFirmware::failedCopyKeepsTheOlderFile_data()
{
    QTest::addColumn<bool>("sizeLimit"); // else a byte of the downloaded file changes
    QTest::newRow("file size limit") << true;
    QTest::newRow("changed after its verification") << false;
}

// Both rows let the download finish and pass its check, then make the copy fail. The limit row
// stops the writing partway; the other row alters the source, so that the copy no longer matches.
// In both the older file on the pen has to survive untouched.
void TestPenFirmware::failedCopyKeepsTheOlderFile()
{
    QFETCH(bool, sizeLimit);
    const TRelease a = Release("a_fw", "a.bin", 400000);
    QVERIFY(Serve({{L("ZAV-3705"), TextList({"a_fw"})}}, {a}));
    QVERIFY(WriteFile(PenPath(L("update/a.bin")), "older firmware"));
    QVERIFY(Open());
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Without this the first write beyond the limit would kill the process with SIGXFSZ. When the
    // signal is ignored, the write fails with an error that the program can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    bool limited = false;
    QObject listener;
    // Runs before the bar's own handling of the end, which comes from a queued call.
    connect(Checker(), &TZAVVersionDevice::SigStateChanged, &listener, [&](EZAVDownloadStatus state) {
        if (state != EZAVDownloadStatus::Finished)
            return;
        if (sizeLimit) {
            rlimit low = saved;
            // Only the soft limit is lowered, to 100000 bytes for a file of 400000, so the saved
            // value can be set again later.
            low.rlim_cur = 100000;
            limited = setrlimit(RLIMIT_FSIZE, &low) == 0;
            return;
        }
        // Changes one byte and leaves the size as it was. peek() does not move the position, so
        // the write lands on the byte just read, and XOR with a value other than zero always
        // changes it.
        QFile file(TZAVDir::GetDirVersion() + L("a.bin"));
        if (file.open(QIODevice::ReadWrite) && file.seek(1000)) {
            const char byte = file.peek(1).at(0);
            file.write(QByteArray(1, char(byte ^ 0x5a)));
        }
    });
    QStringList seen;
    TDialogDriver driver;
    Answer(driver, "yes", &seen);
    driver.Expect(
        L("TMessageDialog"),
        [&](TDialogDriver& d) {
            // Lifts the limit as soon as the failure is reported, so that it affects the copy and
            // not the rest of the test.
            setrlimit(RLIMIT_FSIZE, &saved);
            seen << d.Texts();
            d.Close();
            d.WaitClosed();
        },
        60000);
    QVERIFY(Plug(PenA()));
    const bool done = driver.WaitDone(60000);
    // Repeated in case the second box never came and its handler did not run. It stands before the
    // checks, since a failing one would return with the limit still in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY2(done, qPrintable(driver.Failure()));
    // Shows that the lower limit was really set in the limit row and was left alone in the other.
    QCOMPARE(limited, sizeLimit);
    QVERIFY2(seen.contains(L(kFailed)), qPrintable(seen.join(L("|"))));
    QCOMPARE(ReadFile(PenPath(L("update/a.bin"))), QByteArray("older firmware"));
    QVERIFY(!QFile::exists(PenPath(L("update/a.bin.part"))));
}

void TestPenFirmware::penGoneBeforeTheEnd_data()
{
    QTest::addColumn<bool>("anotherPen");
    QTest::newRow("pen removed") << false;
    QTest::newRow("another pen at E") << true;
}

// The download goes on without its pen and ends normally, but the copy must be refused. In the
// second row another pen sits at the same drive letter by then, and the firmware meant for pen A
// must not land on it.
void TestPenFirmware::penGoneBeforeTheEnd()
{
    QFETCH(bool, anotherPen);
    // Long enough for the second pen's question to come and go before it ends.
    const TRelease a = Release("a_fw", "a.bin", 240000, QJsonObject{{L("throttle"), 20000}});
    QVERIFY(Serve({{L("ZAV-3705"), TextList({"a_fw"})}}, {a}));
    QVERIFY(Open());
    QSignalSpy states(Checker(), &TZAVVersionDevice::SigStateChanged);
    QStringList seen;
    QVERIFY(YesThenPull(&seen));
    if (anotherPen) {
        TDialogDriver second;
        Answer(second, "no", &seen);
        QVERIFY(Plug(PenB()));
        QVERIFY2(second.WaitDone(30000), qPrintable(second.Failure()));
        // Pen B has the same model, so it is asked the same question while pen A's download still
        // runs.
        QCOMPARE(seen.count(L(kQuestion)), 2);
    }
    // A state change by now would mean that the download was over before the pens had changed, and
    // the test would prove nothing.
    QVERIFY2(states.isEmpty(), "the download ended too early for this test");
    TDialogDriver result;
    Answer(result, "", &seen);
    QVERIFY2(result.WaitDone(60000), qPrintable(result.Failure()));
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.first().at(0).value<EZAVDownloadStatus>(), EZAVDownloadStatus::Finished);
    QVERIFY2(seen.contains(L(kFailed)), qPrintable(seen.join(L("|"))));
    QVERIFY(!QFile::exists(PenPath(L("update/a.bin"))));
    QVERIFY(!QFile::exists(PenPath(L("update/a.bin.part"))));
}

void TestPenFirmware::removedWhileTheQuestionIsOpen()
{
    // The login prompt would follow if the ready steps went on, and it would show a mask. With the
    // prompt switched on, an unchanged mask count means that the steps really stopped.
    TCommonApp::Instance()->SetAutoShowLogin(1);
    QVERIFY(Serve({{L("ZAV-3705"), TextList({"a_fw"})}}, {Release("a_fw", "a.bin")}));
    QVERIFY(Open());
    QSignalSpy masks(TSignalBridgeManager::Instance(), &TSignalBridgeManager::ShowMask);
    TDialogDriver driver;
    driver.Expect(
        L("TMessageDialog"),
        [this](TDialogDriver& d) {
            PullNow(PenA());
            d.WaitFor([] { return Device() == DeviceDisconnected; }, L("the pen's removal"), 15000);
            // The box may close by itself when the pen goes. If it is still open, a late "yes"
            // must have no effect, so no file may be requested either way.
            if (d.Dialog() && d.Dialog()->isVisible())
                d.Click(QString(), L("yes"));
            d.WaitClosed();
        },
        30000);
    QVERIFY(Plug(PenA()));
    QVERIFY2(driver.WaitDone(40000), qPrintable(driver.Failure()));
    QTRY_VERIFY_WITH_TIMEOUT(Logged("its ready steps stop"), 10000);
    const int masksAfterQuestion = masks.count();
    // Leaves time for a late mask to appear before the count is compared.
    QTest::qWait(500);
    QCOMPARE(masks.count(), masksAfterQuestion);
    QCOMPARE(FileRequests(L("a.bin")), 0);
    QVERIFY(driver.Answered().size() == 1);
}

void TestPenFirmware::removedWhileTheQueryIsHeld()
{
    TCommonApp::Instance()->SetAutoShowLogin(1);
    QVERIFY(Serve({{L("ZAV-3705"), TextList({"a_fw"})}}, {Release("a_fw", "a.bin")}));
    // Holds the product reply back for two seconds, long enough for the poll below, which runs
    // every 50 ms, to pull the pen while the query is waiting.
    QVERIFY(m_rig.Fake().AddRule(R"({"path": "/upgrade/versionserver/openapi/v1/product/info/", "prefix": true,
                                     "delayMs": 2000})"));
    QVERIFY(Open());
    QSignalSpy masks(TSignalBridgeManager::Instance(), &TSignalBridgeManager::ShowMask);
    // The query waits in a nested loop of the bar: the pen goes from a timer inside it.
    bool pulled = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &poll, [&] {
        // One recorded request means that the query has reached the service and is being held. The
        // flag keeps the pen from being pulled twice.
        if (!pulled && Requests(kProductPath) == 1) {
            pulled = true;
            PullNow(PenA());
        }
    });
    poll.start(50);
    // Any dialog would be a fault; it is closed, so the test cannot hang on it.
    TDialogDriver driver;
    driver.Expect(
        L("TDialog"), [](TDialogDriver& d) { d.Close(); }, 8000);
    g_messages.clear();
    QVERIFY(Plug(PenA()));
    QTRY_VERIFY_WITH_TIMEOUT(pulled && Device() == DeviceDisconnected, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(Logged("its ready steps stop"), 10000);
    // No dialog is expected, so here the driver must fail. The wait is longer than the 8 seconds
    // of the expectation, so the expectation runs out first.
    QVERIFY(!driver.WaitDone(10000));
    QVERIFY(driver.Answered().isEmpty());
    QCOMPARE(masks.count(), 0);
    // The steps must stop before the version check, although the held product reply still arrives
    // and names a_fw.
    QCOMPARE(Checked(TextList({"a_fw"})), QStringList());
}

// Pen A's large file is throttled and still loading when the other model's small file is accepted.
// The second "yes" must bring c.bin, and the unfinished a.bin must neither block it nor end up on
// the pen.
void TestPenFirmware::anotherModelSaysYesDuringTheFirstDownload()
{
    const TRelease a = Release("a_fw", "a.bin", 400000, QJsonObject{{L("throttle"), 20000}});
    const TRelease c = Release("c_fw", "c.bin", 120000);
    QVERIFY(Serve({{L("ZAV-3705"), TextList({"a_fw"})}, {L("ZAV-3800"), TextList({"c_fw"})}}, {a, c}));
    QVERIFY(Open());
    QStringList seen;
    QVERIFY(YesThenPull(&seen));
    TDialogDriver second;
    Answer(second, "yes", &seen);
    Answer(second, "", &seen);
    QVERIFY(Plug(PenB("ZAV-3800")));
    QVERIFY2(second.WaitDone(60000), qPrintable(second.Failure()));
    QVERIFY2(seen.contains(L(kSuccess)), qPrintable(seen.join(L("|"))));
    QCOMPARE(ReadFile(PenPath(L("update/c.bin"))), Content(c));
    QVERIFY(!QFile::exists(PenPath(L("update/a.bin"))));
    QCOMPARE(QDir(PenPath(L("update"))).entryList(QDir::Files), TextList({"c.bin"}));
}

void TestPenFirmware::downloadListLines()
{
    // Three lines survive. Spaces around a field are ignored, so " 0987654321 ,12 " gives 12.
    // Dropped are the code of nine characters, the one-digit number "3", the line with three
    // fields and the number "ab". The code of 21 letters is accepted.
    const QList<QPair<QString, int>> entries = TPenReady::ParseDownloadList(
        L("1234567890, 03\r\n123456789,03\r\n1234567890,3\r\nABCDEFGHIJKLMNOPQRSTU,05\r\n1234567890,03,1\r\n"
          " 0987654321 ,12 \r\n1234567890,ab\r\n"));
    const QList<QPair<QString, int>> expected{
        {L("1234567890"), 3}, {L("ABCDEFGHIJKLMNOPQRSTU"), 5}, {L("0987654321"), 12}};
    QCOMPARE(entries, expected);
    // Lines have to end in CR LF. With LF alone the text is not split, and nothing is taken from
    // it.
    QVERIFY(TPenReady::ParseDownloadList(L("1234567890,03\n1234567890,04\n")).isEmpty());
    QCOMPARE(TPenReady::FirmwareSystemName(TextList({"x_FW", "a_fw", "b_fw"})), L("a_fw"));
    QCOMPARE(TPenReady::FirmwareSystemName(TextList({"x_FW"})), QString());
}

// The list is deleted from the pen once entries were taken from it, even if some of its lines were
// dropped, as the first row shows. If nothing was taken it stays.
void TestPenFirmware::offlineLists_data()
{
    QTest::addColumn<QString>("kind"); // "file", "fifo"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("kept");

    QTest::newRow("21-character code") << L("file") << QByteArray("ABCDEFGHIJKLMNOPQRSTU,05\r\n123456789,03\r\n") << 1
                                       << false;
    QTest::newRow("LF only") << L("file") << QByteArray("1234567890,03\n1234567890,04\n") << 0 << true;
    QTest::newRow("FIFO") << L("fifo") << QByteArray() << 0 << true;
    QByteArray big;
    // Each line is valid and 15 bytes long, so the loop stops at 2097165 bytes, just past 2 MiB.
    // The list is therefore turned down for its size and not for its content.
    while (big.size() < 2 * 1024 * 1024)
        big += "1234567890,03\r\n";
    QTest::newRow("2 MiB") << L("file") << big << 0 << true;
}

void TestPenFirmware::offlineLists()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(int, entries);
    QFETCH(bool, kept);
    // The login prompt after the records shows that nothing waited on the list.
    TCommonApp::Instance()->SetAutoShowLogin(1);
    const QString list = PenPath(L("Info/ZAVDownloadList.dat"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    // Code that simply opened the list would hang.
    if (kind == L("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(list).constData(), 0600), 0);
    else
        QVERIFY(WriteFile(list, content));
    QSignalSpy lists(TSignalBridgeManager::Instance(), &TSignalBridgeManager::SearchPrefixCodeList);
    QVERIFY(Open());
    TDialogDriver driver;
    // The dialog is expected in each row, whether the list was taken or refused.
    driver.Expect(
        L("AskBindDeviceDialog"), [](TDialogDriver& d) { d.Close(); }, 30000);
    QVERIFY(Plug(PenA()));
    QVERIFY2(driver.WaitDone(40000), qPrintable(driver.Failure()));
    QCOMPARE(lists.count(), entries > 0 ? 1 : 0);
    if (entries > 0) {
        const auto taken = lists.first().at(0).value<QList<QPair<QString, int>>>();
        QCOMPARE(taken.size(), entries);
        QCOMPARE(taken.first(), qMakePair(L("ABCDEFGHIJKLMNOPQRSTU"), 5));
    }
    QCOMPARE(QFileInfo::exists(list), kept);
    // The FIFO is left out, because reading it here would block the test itself.
    if (kept && kind == L("file"))
        QCOMPARE(ReadFile(list), content);
}

// The pen's click file has to be sent to the address that ends in this pen's device id, with its
// bytes written as hex in the request.
void TestPenFirmware::clickHistoryGoesUpWithTheDeviceId()
{
    const QByteArray clicks("\x01\x02click history\xff", 16);
    QVERIFY(WriteFile(PenPath(L("Info/clickhis.bin")), clicks));
    QVERIFY(Open());
    QVERIFY(Plug(PenA()));
    const QString path = L("/own/pgsm/v1/offline/") + IdOf(PenA());
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.Requests(path).size(), 1, 20000);
    const QJsonObject checks = TAccountRig::Checks(m_rig.Last(path));
    QVERIFY2(QJsonDocument(checks).toJson().contains(clicks.toHex()), QJsonDocument(checks).toJson().constData());
}

// The window goes while the copy runs: the copy is cancelled and joined, and its partial file
// removed (repeated under AddressSanitizer).
void TestPenFirmware::closeDuringACopyLeavesNoThread()
{
    // 8 MiB, so that the copy is still running when the window is taken away.
    const TRelease a = Release("a_fw", "a.bin", 8 * 1024 * 1024);
    QVERIFY(Serve({{L("ZAV-3705"), TextList({"a_fw"})}}, {a}));
    for (int run = 0; run < TAVELO_CLOSE_RUNS; ++run) {
        QDir(PenPath(L("update"))).removeRecursively();
        QVERIFY(Open());
        bool copying = false;
        // The context for both the connection and the timer. It is not part of the window, so it
        // outlives the reset() it triggers, and the captured locals stay valid while it exists.
        QObject listener;
        connect(Checker(), &TZAVVersionDevice::SigStateChanged, &listener, [&](EZAVDownloadStatus state) {
            // Queued behind the bar's own call, which starts the copy.
            if (state == EZAVDownloadStatus::Finished)
                QTimer::singleShot(0, &listener, [&] {
                    // The log naming the partial file shows that the copy had started. It is noted
                    // before the window goes and checked later, as otherwise a run that closed too
                    // early would pass unnoticed.
                    copying = Logged("a.bin.part");
                    m_window.reset();
                });
        });
        QStringList seen;
        TDialogDriver driver;
        Answer(driver, "yes", &seen);
        // Cleared in each round, because the partial file's name from the round before would
        // satisfy the check above.
        g_messages.clear();
        QVERIFY(Plug(PenA()));
        QVERIFY2(driver.WaitDone(30000), qPrintable(driver.Failure()));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window, 60000);
        QVERIFY(copying);
        QVERIFY(!QFile::exists(PenPath(L("update/a.bin.part"))));
        QVERIFY(!QFile::exists(PenPath(L("update/a.bin"))));
        // The device manager lives on without the window, so the pen has to be pulled for the next
        // round to see a new arrival.
        QVERIFY(Pull(PenA()));
    }
}

QTEST_MAIN(TestPenFirmware)
#include "TestPenFirmware.moc"
