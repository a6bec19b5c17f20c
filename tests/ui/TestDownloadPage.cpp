// The download page in the real main window, offscreen, with the real managers: alice logged in
// with her pen ready (the device link to a stand-in devicehub with a pen on drive E), the account
// stand-in with her bought goods, and goods downloads through the stand-in's catalogue, download
// service and throttled files onto the pen.
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "device/ipc/EZAVDeviceEvent.h"
#include "library/TCloudGoodsManager.h"
#include "library/THttpDownloadManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLocalGoodsManager.h"
#include "library/TLoginManager.h"
#include "library/TPayRecordManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "library/TUserRecordManager.h"
#include "library/TZavDownloadManager.h"
#include "library/TZavDownloadTask.h"
#include "library/TZavGoodsInfoManager.h"
#include "player/TPlayerManager.h"
#include "tests/content/TContentFixtures.h"
#include "tests/device/TFakeDeviceHub.h"
#include "tests/device/TFakePenTable.h"
#include "tests/library/TGoodsDownloadRig.h"
#include "tests/library/TLibraryTestFiles.h"
#include "tests/support/TFakeClock.h"
#include "tests/support/TFakeOpener.h"
#include "tests/ui/TAliceWindow.h"
#include "ui/TCenterWidget.h"
#include "ui/TDownloadFinishedWidget.h"
#include "ui/TDownloadWidget.h"
#include "ui/TDownloadingItemWidget.h"
#include "ui/TDownloadingWidget.h"
#include "ui/TMainWindow.h"
#include "ui/TReadyDownWidget.h"
#include "widgets/TPageSelectWidget.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {
// The same id goes into the pen table, into alice's account and into the opening of the window, so
// the three agree on one pen.
const std::string kPen = "ZAV3705000001";
// The request path whose calls recordsAskedAtFirstShowAndAfterTenSeconds counts.
const char kRecords[] = "/own/pos/v1/user-center/user/goods/record";
// The longest a wait may take. The QTRY macros return as soon as their condition holds, so a
// passing run does not spend this time.
constexpr int kWaitMs = 30000;

TZavDownloadManager* Downloads()
{
    return TZavDownloadManager::Instance();
}

// Gives -1 when the goods has no task, so a test can wait for a removal in the same way as for a
// status: CountInState(ids, -1) counts the goods whose tasks are gone.
int StateOf(const QString& goodsId)
{
    TZavDownloadTask* task = nullptr;
    return Downloads()->GetTask(goodsId, &task) ? int(task->GetStatus()) : -1;
}

int CountInState(const QStringList& goodsIds, int status)
{
    int count = 0;
    for (const QString& goodsId : goodsIds)
        count += StateOf(goodsId) == status ? 1 : 0;
    return count;
}

// The shown rows' texts of one column.
QStringList ShownTexts(const QTableWidget* table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Hidden rows and cells without an item are left out, so an index into the result equals
        // the table row only while no such row comes before it.
        // downloadedListsValidFilesNewestFirst uses the index as a row.
        if (!table->isRowHidden(row) && table->item(row, column))
            texts << table->item(row, column)->text();
    }
    return texts;
}

// The row of the downloading list that shows the goods; -1 when none does.
int RowOf(const TDownloadingWidget* list, const QString& goodsId)
{
    for (int row = 0; row < list->Table()->rowCount(); ++row) {
        // The hidden test comes before the holder's id, so an id left in the holder of a hidden
        // row cannot match.
        if (!list->Table()->isRowHidden(row) && list->RowHolder(row)->GetGoodsId() == goodsId)
            return row;
    }
    return -1;
}

// Which of Start, Pause and Delete a holder shows.
QString Buttons(const TDownloadingItemWidget* holder)
{
    // Each button has a fixed place: "S-D" is Start and Delete without Pause. isHidden() tells
    // whether the button itself was hidden, so the result also holds for holders whose parent was
    // never shown; isVisible() would be false for all three there.
    QString shown;
    shown += holder->StartButton()->isHidden() ? QLatin1Char('-') : QLatin1Char('S');
    shown += holder->PauseButton()->isHidden() ? QLatin1Char('-') : QLatin1Char('P');
    shown += holder->DeleteButton()->isHidden() ? QLatin1Char('-') : QLatin1Char('D');
    return shown;
}

// A holder with its three cells, as the list makes it.
std::unique_ptr<TDownloadingItemWidget> Holder(QWidget* table)
{
    // The cells become children of the given widget, while the caller owns the holder. The callers
    // declare the widget first, so the holder is destroyed while its cells' parent still exists.
    auto holder = std::make_unique<TDownloadingItemWidget>();
    for (QWidget* cell : {holder->ControlCell(), holder->ProgressCell(), holder->DeleteCell()})
        cell->setParent(table);
    return holder;
}
} // namespace

// Qt Test runs the slots in the order of declaration, and the cases build on each other: tasks
// that failed in one case stay in the download manager, and startAllActsOnThePageShown and
// pageOpensOnDownloadsWhenThereAreTasks need them. Goods ids are therefore kept apart between
// cases, and moving a case can change what a later one finds.
class TestDownloadPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void awaitingLeavesOutLocalDownloadingAndOtherSources();
    void addMakesATaskAndTheGoodsLeaves();
    void recordsAskedAtFirstShowAndAfterTenSeconds();
    void awaitingRowsFollowTheHeightAndPages();
    void holderStateTable_data();
    void holderStateTable();
    void holderProgressAndSpeed();
    void storedConcurrencyOutsideOneToFive_data();
    void storedConcurrencyOutsideOneToFive();
    void downloadPausesResumesAndFinishes();
    void failedTaskShowsTheErrorWithStartAndDelete();
    void restoredTaskShowsItsBytesPausedAtOnce();
    void choosingThreeLetsThreeRun();
    void startAllActsOnThePageShown();
    void ageText_data();
    void ageText();
    void fileTypeText_data();
    void fileTypeText();
    void downloadedListsValidFilesNewestFirst();
    void openDownloadDirReachesTheOpener();
    void pageOpensOnDownloadsWhenThereAreTasks();

private:
    // The tabs are 0 for the awaiting list, 1 for the downloading list and 2 for the downloaded
    // list. Returns null when the page did not come up, which each caller checks.
    TDownloadWidget* OpenPage(int tab);
    // A ".zozu" of padTo bytes.
    QByteArray ZozuBytes(int seed, int padTo);

    TGoodsDownloadRig m_rig;
    TFakeOpener m_opener;
    // The cloud and the local goods managers are given its address in initTestCase, so it is a
    // member and outlives that method. Cases add records to it as they go.
    TFakeGoodsSource m_source;
    // Declared before the hub, which serves its handler, so that it is destroyed after the hub.
    std::unique_ptr<TFakePenTable> m_pens;
    std::unique_ptr<TFakeDeviceHub> m_hub;
    std::unique_ptr<TMainWindow> m_window;
    QTemporaryDir m_root;
};

QByteArray TestDownloadPage::ZozuBytes(int seed, int padTo)
{
    QTemporaryDir made;
    const QString path = made.filePath(L("source.zozu"));
    // The seed becomes the UUID as 32 hexadecimal digits with leading zeros: 401 ends in "191"
    // after 29 zeros. Different seeds thus give different books.
    const QJsonObject description{
        {L("pad_to"), padTo},
        {L("info"), QJsonObject{{L("UUID"), QStringLiteral("%1").arg(seed, 32, 16, QLatin1Char('0'))}}}};
    QFile file(path);
    // The file is opened only once it has been made. A failure of either step gives an empty
    // array, which the caller finds by comparing the size. The bytes are read before the temporary
    // folder goes at the return.
    return TContentFixtures::MakeZozu(path, description) && file.open(QIODevice::ReadOnly) ? file.readAll()
                                                                                           : QByteArray();
}

void TestDownloadPage::initTestCase()
{
    qRegisterMetaType<QNetworkReply::NetworkError>();
    TLibraryTestFiles::CaptureLog();
    QVERIFY(m_opener.IsValid());
    // Set before the window exists, so that a program looked up by name later in this process is
    // searched for along the opener's path.
    qputenv("PATH", m_opener.PathValue());
    QVERIFY(m_rig.Start());
    m_pens = std::make_unique<TFakePenTable>();
    // The pen is in the table before the hub starts to serve, so the first question about devices
    // already finds it.
    m_pens->Add({kPen, 'E'});
    m_hub = TFakeDeviceHub::StartServing(m_pens->Handler());
    QVERIFY(m_hub);
    QJsonObject accounts = TAliceWindow::Accounts(kPen);
    // 301 is on the pen, 302 is being downloaded; 303 and 304 await; 305 is only downloaded.
    QJsonArray pays;
    // Days 1 to 4 give goods 301 to 304, bought on 1 to 4 January 2026, so 304 is the newest. The
    // "0%1" pattern fits days of one digit only.
    for (int day = 1; day <= 4; ++day)
        pays.append(QJsonObject{{L("goodsId"), QString::number(300 + day)},
                                {L("payTime"), QStringLiteral("2026-01-0%1T08:00:00").arg(day)}});
    // 305 appears among the downloads and in no purchase, which makes it the goods that must not
    // show as awaiting.
    const QJsonArray downloads{QJsonObject{{L("goodsId"), L("305")}, {L("downloadTime"), L("2026-01-09T08:00:00")}}};
    accounts.insert(L("records"),
                    QJsonObject{{L("u-alice"), QJsonObject{{L("pay"), pays}, {L("download"), downloads}}}});
    QVERIFY(m_rig.Account().Reset(accounts));
    // The refusal makes the task of 302 fail. A failed task stays in the manager, so 302 counts as
    // being downloaded for the cases that follow without any transfer running.
    QVERIFY(m_rig.AddGoods(L("302"), L("two.zav"), 1000, {{L("refuse"), L("X")}}));
    // Valid records for the ids of most cases. The goods 701 to 712 get theirs in their own case,
    // and 398 is replaced there by an incomplete one.
    for (int id = 301; id <= 420; ++id)
        m_source.records.insert(QString::number(id), TLibraryTestFiles::ValidGoods(QString::number(id)));
    // Put on the pen before the window opens, so that the library can meet 301 as a local goods
    // from the start.
    QVERIFY(!TLibraryTestFiles::Zav(m_rig.Books(), L("301_goods.zav"), 301).isEmpty());

    TLibraryManagerNew::Instance();
    TCloudGoodsManager::Instance()->SetGoodsInfoSource(&m_source);
    TLocalGoodsManager::Instance()->SetGoodsInfoSource(&m_source);
    // Existing() may give null, which counts as not downloading, so the cloud goods manager can
    // ask at a time when there is no download manager.
    TCloudGoodsManager::Instance()->SetDownloadingTest([](const QString& goodsId) {
        const TZavDownloadManager* downloads = TZavDownloadManager::Existing();
        return downloads && downloads->IsDownloading(goodsId);
    });
    // One download at a time is the starting point of the cases. Those that store another number
    // put 1 back at their end.
    TGoodsDownloadRig::SetIni(L("ConcurrentDownload"), 1);

    m_window = TAliceWindow::Open(*m_hub, kPen);
    QVERIFY(m_window);
    // The cases start only after 302 has failed and 301 is known as local. Until both hold, the
    // awaiting list could still show goods that it has to leave out.
    QVERIFY(Downloads()->AddTask(L("302"), true));
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(L("302")), int(ZavDownloadFailed), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(TLibraryManagerNew::Instance()->IsGoodsLocal(L("301")), kWaitMs);
}

void TestDownloadPage::cleanupTestCase()
{
    // The ten-second case gives the widget a pointer to a clock on its own stack and returns early
    // when a check fails, so the pointer is cleared here as well.
    TReadyDownWidget::SetClockForTests(nullptr);
    // The window goes first, while the managers behind its pages still exist, and the hub goes
    // last, after the managers that talk to it.
    m_window.reset();
    TAliceWindow::ShutdownManagers();
    m_hub.reset();
}

TDownloadWidget* TestDownloadPage::OpenPage(int tab)
{
    m_window->show();
    m_window->OnUrlReceived(QUrl(QStringLiteral("tavelo://downloadmgr")));
    auto* page = qobject_cast<TDownloadWidget*>(m_window->CenterWidget()->currentWidget());
    // Waits until the window is really on screen, because sizes, shown rows and mouse clicks
    // depend on it.
    if (!page || !QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    // Qt signals no change when the tab is already the current one. A test that needs a new show
    // of a list has to go through another tab first.
    page->Tabs()->setCurrentIndex(tab);
    return page;
}

void TestDownloadPage::awaitingLeavesOutLocalDownloadingAndOtherSources()
{
    TDownloadWidget* page = OpenPage(0);
    QVERIFY(page);
    QTableWidget* table = page->ReadyList()->Table();
    // The newest purchase comes first. Only this first look waits, since the list fills after the
    // page opens; the other columns belong to the same rows and are compared at once.
    QTRY_COMPARE(ShownTexts(table, 4), (QStringList{L("Goods 304"), L("Goods 303")}));
    QCOMPARE(ShownTexts(table, 0), (QStringList{L("01"), L("02")}));
    QCOMPARE(ShownTexts(table, 2), (QStringList{L("2026-01-04 08:00:00"), L("2026-01-03 08:00:00")}));
    QCOMPARE(ShownTexts(table, 3), (QStringList{L("Awaiting download"), L("Awaiting download")}));
    QCOMPARE(ShownTexts(table, 5), (QStringList{L("ZAV"), L("ZAV")}));
    // The library counts the same two goods itself, so the list and the count follow one rule.
    QCOMPARE(TLibraryManagerNew::Instance()->CountAwaitingGoods(), 2);
}

void TestDownloadPage::addMakesATaskAndTheGoodsLeaves()
{
    TDownloadWidget* page = OpenPage(0);
    QVERIFY(page);
    TReadyDownWidget* list = page->ReadyList();
    // Makes sure that the second row is 303 before its button is clicked; the button sits in
    // column 1 of the row.
    QTRY_COMPARE(list->RowGoodsId(1), L("303"));
    auto* add = list->Table()->cellWidget(1, 1)->findChild<QPushButton*>(QStringLiteral("TAddDowloadButton"));
    QVERIFY(add);
    QTest::mouseClick(add, Qt::LeftButton);
    // No waiting here: the click is handled before mouseClick returns, and by then the task must
    // exist and the row must be gone.
    QVERIFY(Downloads()->IsDownloading(L("303")));
    QCOMPARE(ShownTexts(list->Table(), 4), QStringList{L("Goods 304")});
    // The goods has no catalogue record: its task fails and stays, and so the goods stays out.
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(L("303")), int(ZavDownloadFailed), kWaitMs);
    // Fills the list anew after the failure, to show that a failed task still keeps its goods out,
    // and not only that the old rows were left alone.
    list->OnUpdate();
    QCOMPARE(ShownTexts(list->Table(), 4), QStringList{L("Goods 304")});
}

// Traced on the fake clock: the first show at 0 s asks, the shows at 4 s and at 10 s do not, and
// the one at 11 s asks again. Ten seconds must have been exceeded, and they count from the last
// request: had the show at 10 s started a new period, the one at 11 s would not ask.
void TestDownloadPage::recordsAskedAtFirstShowAndAfterTenSeconds()
{
    TFakeClock clock;
    TReadyDownWidget::SetClockForTests(&clock);
    TReadyDownWidget::ResetFirstShowForTests();
    // Opened on the downloading tab, so that the awaiting list's first show after the reset is
    // left to showAgain below.
    TDownloadWidget* page = OpenPage(1);
    QVERIFY(page);
    const int before = m_rig.Account().Requests(QLatin1String(kRecords)).size();
    // Leaves the awaiting tab and comes back, which gives the list a new show each time.
    auto showAgain = [page] {
        page->Tabs()->setCurrentIndex(1);
        page->Tabs()->setCurrentIndex(0);
    };
    auto asked = [this, before] { return m_rig.Account().Requests(QLatin1String(kRecords)).size() - before; };
    showAgain();
    QTRY_COMPARE_WITH_TIMEOUT(asked(), 1, kWaitMs);
    // Real time for the reply to come in; the fake clock stands still meanwhile.
    QTest::qWait(300);
    clock.Advance(std::chrono::milliseconds(4000));
    showAgain();
    clock.Advance(std::chrono::milliseconds(6000));
    showAgain();
    // A request that must not happen can only be found by waiting a while before counting.
    QTest::qWait(500);
    QCOMPARE(asked(), 1);
    clock.Advance(std::chrono::milliseconds(1000));
    showAgain();
    QTRY_COMPARE_WITH_TIMEOUT(asked(), 2, kWaitMs);
    TReadyDownWidget::SetClockForTests(nullptr);
}

void TestDownloadPage::awaitingRowsFollowTheHeightAndPages()
{
    TReadyDownWidget list;
    list.resize(900, 600);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTableWidget* table = list.Table();
    const int header = table->horizontalHeader()->height();
    // Every call gets another list height, 601 to 604, because Qt sends no resize event for an
    // unchanged size and the rows are counted anew on a resize.
    auto fit = [&](int tableHeight, int listHeight) {
        table->setFixedHeight(tableHeight);
        list.resize(900, listHeight);
        QApplication::processEvents();
        return table->rowCount();
    };
    // A row is 30 pixels high and only whole rows count: 237 / 30 is 7.9 and gives 7, 150 gives 5
    // and 300 gives 10.
    QCOMPARE(fit(header + 237, 601), 7); // 7.9 rows
    QCOMPARE(fit(header + 150, 602), 5);
    QCOMPARE(fit(header + 300, 603), 10);
    // The table has as many rows as fit, also when there are fewer goods; the rows without goods
    // are hidden.
    for (int row = 5; row < 10; ++row)
        QVERIFY(table->isRowHidden(row));

    // 12 more awaiting goods of one time, beside 304: a goods inserted later goes first.
    QList<TPayRecord> records;
    // The record goes into the source before the purchases are announced below, so the goods
    // information can be found when the list asks for it.
    for (int id = 701; id <= 712; ++id) {
        records.append({QString::number(id), L("2026-03-01T00:00:00")});
        m_source.records.insert(QString::number(id), TLibraryTestFiles::ValidGoods(QString::number(id)));
    }
    TCloudGoodsManager::Instance()->OnGetPayRecord(records);
    QTRY_COMPARE(TLibraryManagerNew::Instance()->CountAwaitingGoods(), 13);
    fit(header + 150, 604);
    // 13 goods at 5 a page make pages of 5, 5 and 3.
    QCOMPARE(list.PageSelector()->GetPageCount(), 3);
    QCOMPARE(list.RowGoodsId(0), L("712"));
    QCOMPARE(list.RowGoodsId(1), L("711"));
    list.PageSelector()->SetCurrentPage(3);
    // The numbers start again at 01 on each page. The last page ends with 304, whose purchase is
    // older than the twelve of March.
    QCOMPARE(ShownTexts(table, 0), (QStringList{L("01"), L("02"), L("03")}));
    QCOMPARE(ShownTexts(table, 4), (QStringList{L("Goods 702"), L("Goods 701"), L("Goods 304")}));

    // "Add All" adds the goods of the page shown only.
    list.OnAddAll();
    for (const char* id : {"702", "701", "304"})
        QVERIFY(Downloads()->IsDownloading(L(id)));
    QVERIFY(!Downloads()->IsDownloading(L("703")));
    // Three of the 13 awaiting goods now have tasks, which leaves 10.
    QCOMPARE(TLibraryManagerNew::Instance()->CountAwaitingGoods(), 10);
    // None of the three has a catalogue entry, so their tasks fail. Waiting for that leaves them
    // settled, and startAllActsOnThePageShown later finds them among its failed tasks.
    for (const char* id : {"702", "701", "304"})
        QTRY_COMPARE_WITH_TIMEOUT(StateOf(L(id)), int(ZavDownloadFailed), kWaitMs);
}

void TestDownloadPage::holderStateTable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("buttons");
    // Each row is a status number, the text of the list and the buttons as Buttons() writes them.
    // Statuses 0 and 2 have buttons without a text, the states in passing such as 8 and 10 have a
    // text without buttons, and the unknown 99 has neither.
    const char* rows[][3] = {
        {"0", "", "S-D"},          {"1", "", "---"},        {"2", "", "S-D"},          {"3", "Prepare", "---"},
        {"4", "Prepare", "---"},   {"5", "Prepare", "---"}, {"6", "Waiting", "-PD"},   {"7", "Downloading", "-PD"},
        {"8", "Pausing", "---"},   {"9", "Paused", "S-D"},  {"10", "Aborting", "---"}, {"11", "Aborted", "---"},
        {"12", "Finished", "--D"}, {"13", "Failed", "S-D"}, {"99", "", "---"}};
    for (const auto& row : rows)
        QTest::newRow(row[0]) << QByteArray(row[0]).toInt() << L(row[1]) << L(row[2]);
}

// A fresh holder, and one that held a task of another status, show the status's buttons.
void TestDownloadPage::holderStateTable()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QString, buttons);
    QCOMPARE(TDownloadingWidget::StateText(status), text);
    QWidget table;
    auto fresh = Holder(&table);
    // Before its first status a holder shows no button at all.
    QCOMPARE(Buttons(fresh.get()), QStringLiteral("---"));
    fresh->SetStatus(status);
    QCOMPARE(Buttons(fresh.get()), buttons);
    // The same status given twice must not change what is shown.
    fresh->SetStatus(status);
    QCOMPARE(Buttons(fresh.get()), buttons);
    auto reused = Holder(&table);
    // The earlier status is 7, or 12 when 7 itself is tested, so that the holder really changes
    // its status in each row.
    reused->SetStatus(status == 7 ? 12 : 7);
    reused->SetStatus(status);
    QCOMPARE(Buttons(reused.get()), buttons);
}

void TestDownloadPage::holderProgressAndSpeed()
{
    QWidget table;
    auto holder = Holder(&table);
    const qint64 mib = 1048576;
    holder->SetProgress(10 * mib, 20 * mib);
    QVERIFY(!holder->ProgressBar()->isHidden());
    QCOMPARE(holder->ProgressBar()->value(), 50);
    QCOMPARE(holder->SizeLabel()->text(), L("10M/20M"));
    // Exactly 1 MiB per second is still written in K, as 1024K/s. The next value, 1.5 MiB, is
    // written in M.
    holder->SetSpeed(mib);
    QCOMPARE(holder->SpeedLabel()->text(), L("1024K/s"));
    holder->SetSpeed(mib + mib / 2);
    QCOMPARE(holder->SpeedLabel()->text(), L("1.5M/s"));
    // With nothing downloaded yet the bar is hidden and the size text is empty, also after an
    // earlier progress was shown.
    holder->SetProgress(0, 20 * mib);
    QVERIFY(holder->ProgressBar()->isHidden());
    QCOMPARE(holder->ProgressBar()->value(), 0);
    QVERIFY(holder->SizeLabel()->text().isEmpty());
    // 21 of 20 MiB would be 105 percent; more bytes than the total leave the bar at 0.
    holder->SetProgress(21 * mib, 20 * mib);
    QCOMPARE(holder->ProgressBar()->value(), 0);
    holder->SetSpeed(0);
    QVERIFY(holder->SpeedLabel()->text().isEmpty());

    // Without its cells a holder changes nothing and says what is missing.
    const int lines = TLibraryTestFiles::LogLines(L("!mpbtnStart"));
    // Nobody asked this holder for its cells, so it has no buttons to set. The status stays at -1,
    // and one line goes to the log.
    TDownloadingItemWidget bare;
    bare.SetStatus(7);
    QCOMPARE(bare.GetStatus(), -1);
    QCOMPARE(TLibraryTestFiles::LogLines(L("!mpbtnStart")), lines + 1);
}

void TestDownloadPage::storedConcurrencyOutsideOneToFive_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("after");
    QTest::newRow("0") << 0 << L("1") << 1;
    // A number outside the range falls back to 1 and not to the nearest end: 7 does not become 5.
    QTest::newRow("7") << 7 << L("1") << 1;
    QTest::newRow("4") << 4 << L("4") << 4;
}

void TestDownloadPage::storedConcurrencyOutsideOneToFive()
{
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(int, after);
    // Stored before the widget is made, since the widget takes its choice from the setting when it
    // is built and also writes the corrected number back.
    TGoodsDownloadRig::SetIni(L("ConcurrentDownload"), stored);
    TDownloadingWidget list;
    QCOMPARE(list.MaxActiveBox()->currentText(), shown);
    QCOMPARE(TCommonApp::Instance()->GetConcurrentDownload(), after);
    // Neither a number out of range nor a text that is no number may reach the setting.
    list.OnMaxActiveChanged(L("9"));
    list.OnMaxActiveChanged(L("x"));
    QCOMPARE(TCommonApp::Instance()->GetConcurrentDownload(), after);
    TGoodsDownloadRig::SetIni(L("ConcurrentDownload"), 1);
}

void TestDownloadPage::downloadPausesResumesAndFinishes()
{
    // A real book file, as the finished download has to show up in the downloaded list at the end.
    const QByteArray bytes = ZozuBytes(401, 60000);
    QCOMPARE(bytes.size(), 60000);
    QVERIFY(m_rig.AddGoods(L("401"), L("book.zozu"), bytes.size()));
    // The throttle keeps the transfer going long enough to see its progress and speed and to pause
    // it half way.
    QVERIFY(m_rig.ServeBytes(L("401"), bytes, {{L("throttle"), 10000}}));
    TDownloadWidget* page = OpenPage(1);
    QVERIFY(page);
    TDownloadingWidget* list = page->DownloadingList();
    QList<int> values;
    // The watch ends with the test, also when it fails early.
    QObject watch;
    connect(Downloads(), &TZavDownloadManager::SigDownloadProgressChanged, &watch, [&values, list](QString goodsId) {
        const int row = RowOf(list, goodsId);
        if (row >= 0 && !list->RowHolder(row)->ProgressBar()->isHidden())
            values.append(list->RowHolder(row)->ProgressBar()->value());
    });
    QVERIFY(Downloads()->AddTask(L("401"), true));
    // The new task takes the top row, above the failed tasks of earlier cases, so row 0 can be
    // used from here on.
    QCOMPARE(RowOf(list, L("401")), 0);
    TDownloadingItemWidget* holder = list->RowHolder(0);
    QTRY_VERIFY_WITH_TIMEOUT(!holder->ProgressBar()->isHidden(), kWaitMs);
    QCOMPARE(list->Table()->item(0, 3)->text(), L("Downloading"));
    QCOMPARE(list->Table()->item(0, 4)->text(), L("Goods 401"));
    QCOMPARE(list->Table()->item(0, 5)->text(), L("ZOZU"));
    QVERIFY(holder->SizeLabel()->text().endsWith(L("/") + TCommonApp::FormatFileSize(bytes.size())));
    QCOMPARE(Buttons(holder), L("-PD"));
    QTRY_VERIFY_WITH_TIMEOUT(!holder->SpeedLabel()->text().isEmpty(), kWaitMs);
    QVERIFY(holder->SpeedLabel()->text().endsWith(L("/s")));

    QTest::mouseClick(holder->PauseButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(list->Table()->item(0, 3)->text(), L("Paused"), kWaitMs);
    // A pause keeps the bar and the size and clears only the speed.
    QVERIFY(!holder->ProgressBar()->isHidden());
    QVERIFY(!holder->SizeLabel()->text().isEmpty());
    QVERIFY(holder->SpeedLabel()->text().isEmpty());
    QCOMPARE(Buttons(holder), L("S-D"));
    const int paused = holder->ProgressBar()->value();
    // Below 100 shows that the download was really stopped on its way, so the start that follows
    // has something to resume.
    QVERIFY(paused >= 0 && paused < 100);

    QTest::mouseClick(holder->StartButton(), Qt::LeftButton);
    // A finished download leaves the manager, unlike a failed one, and its row goes with it.
    QTRY_VERIFY_WITH_TIMEOUT(!Downloads()->IsDownloading(L("401")), kWaitMs);
    QCOMPARE(RowOf(list, L("401")), -1);
    // Covers the time before and after the pause. A resume that began again from the first byte
    // would give a smaller value after a larger one.
    QVERIFY(values.size() > 1);
    for (int i = 1; i < values.size(); ++i)
        QVERIFY2(values.at(i) >= values.at(i - 1), qPrintable(QString::number(i)));
    page->Tabs()->setCurrentIndex(2);
    QTRY_VERIFY_WITH_TIMEOUT(ShownTexts(page->FinishedList()->Table(), 1).contains(L("Goods 401")), kWaitMs);
}

void TestDownloadPage::failedTaskShowsTheErrorWithStartAndDelete()
{
    QVERIFY(m_rig.AddGoods(L("402"), L("book.zav"), 1000, {{L("refuse"), L("RDS-00010003")}}));
    TDownloadWidget* page = OpenPage(1);
    QVERIFY(page);
    TDownloadingWidget* list = page->DownloadingList();
    QVERIFY(Downloads()->AddTask(L("402"), true));
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(L("402")), int(ZavDownloadFailed), kWaitMs);
    const int row = RowOf(list, L("402"));
    // The failed task keeps the top row it got when it was added.
    QCOMPARE(row, 0);
    QCOMPARE(list->Table()->item(row, 3)->text(), L("Failed"));
    QVERIFY(!Downloads()->GetErrorString(L("402")).isEmpty());
    // The cell says only "Failed"; the reason is in its tooltip.
    QCOMPARE(list->Table()->item(row, 3)->toolTip(), Downloads()->GetErrorString(L("402")));
    QCOMPARE(Buttons(list->RowHolder(row)), L("S-D"));
    // A status signal for a goods of no row changes nothing.
    const QString before = list->Table()->item(row, 3)->text();
    list->OnDownloadStatusChanged(L("999"), ZavDownloadDownloading);
    QCOMPARE(list->Table()->item(row, 3)->text(), before);

    QTest::mouseClick(list->RowHolder(row)->DeleteButton(), Qt::LeftButton);
    // Delete removes the failed task itself, so 402 leaves nothing behind for later cases.
    QTRY_VERIFY_WITH_TIMEOUT(!Downloads()->IsDownloading(L("402")), kWaitMs);
    QCOMPARE(RowOf(list, L("402")), -1);
}

// After a new start with the pen, an unfinished download comes back from the pen's list: paused,
// with what is already on the pen, until the user starts it.
void TestDownloadPage::restoredTaskShowsItsBytesPausedAtOnce()
{
    QVERIFY(m_rig.AddGoods(L("421"), L("kept.zav"), 60000));
    // The unfinished file carries the goods id, the file name and ".down". Its 20000 bytes are a
    // third of the 60000 in the catalogue.
    QFile partial(m_rig.Books() + L("/421_kept.zav.down"));
    QVERIFY(partial.open(QIODevice::WriteOnly));
    QCOMPARE(partial.write(QByteArray(20000, 'k')), qint64(20000));
    partial.close();
    const QString deviceId = TDeviceManager::Instance()->GetDeviceInfo()->GetDeviceId();
    // The line is added to the downloading list of this very pen, which is why the device id is
    // asked for first.
    QVERIFY(
        TCommonApp::Instance()->AppendDbListLine(TCommonApp::Instance()->GetDownloadingListFile(deviceId), L("421")));
    TDownloadWidget* page = OpenPage(1);
    QVERIFY(page);
    TDownloadingWidget* list = page->DownloadingList();
    // Reporting the pen as ready again makes the download manager read the list. The row is looked
    // up right after it without a wait, so the task must be back by the time the call returns.
    TDeviceManager::Instance()->SetDeviceStatus(DeviceReady);
    const int row = RowOf(list, L("421"));
    QVERIFY(row >= 0);
    QCOMPARE(list->Table()->item(row, 3)->text(), L("Paused"));
    TDownloadingItemWidget* holder = list->RowHolder(row);
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(L("421")), int(ZavDownloadGoodsInfoReady), kWaitMs);
    // The task has moved on to having its goods information, yet the row still has to say that it
    // is paused.
    QCOMPARE(list->Table()->item(row, 3)->text(), L("Paused"));
    QCOMPARE(list->Table()->item(row, 5)->text(), L("ZAV"));
    QVERIFY(!holder->ProgressBar()->isHidden());
    // 20000 * 100 / 60000 is 33.3, shown as 33.
    QCOMPARE(holder->ProgressBar()->value(), 33);
    QCOMPARE(holder->SizeLabel()->text(),
             TCommonApp::FormatFileSize(20000) + L("/") + TCommonApp::FormatFileSize(60000));
    QCOMPARE(Buttons(holder), L("S-D"));
    QVERIFY(m_rig.FileGets(L("421")).isEmpty()); // the start stays with the user
    QTest::mouseClick(holder->DeleteButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Downloads()->IsDownloading(L("421")), kWaitMs);
}

void TestDownloadPage::choosingThreeLetsThreeRun()
{
    const QStringList ids{L("411"), L("412"), L("413"), L("414")};
    // Large and slow enough that none of the four finishes while the limits are tried out.
    for (const QString& id : ids) {
        QVERIFY(m_rig.AddGoods(id, L("slow.zav"), 400000));
        QVERIFY(m_rig.Serve(id, 400000, id.toInt(), {{L("throttle"), 20000}}));
    }
    TDownloadWidget* page = OpenPage(1);
    QVERIFY(page);
    TDownloadingWidget* list = page->DownloadingList();
    QCOMPARE(list->MaxActiveBox()->currentText(), L("1"));
    for (const QString& id : ids)
        QVERIFY(Downloads()->AddTask(id, true));
    // With a limit of 1, one task runs and three are ready; the list shows the ready ones as
    // "Waiting".
    QTRY_VERIFY_WITH_TIMEOUT(CountInState(ids, ZavDownloadDownloading) == 1 && CountInState(ids, ZavDownloadReady) == 3,
                             kWaitMs);
    QCOMPARE(ShownTexts(list->Table(), 3).count(L("Waiting")), 3);
    // The choices start at 1, so index 2 is 3.
    list->MaxActiveBox()->setCurrentIndex(2);
    QCOMPARE(TCommonApp::Instance()->GetConcurrentDownload(), 3);
    // The new limit alone starts nothing. The wait gives a wrong start the time to show.
    QTest::qWait(300);
    QCOMPARE(CountInState(ids, ZavDownloadDownloading), 1);
    // The next status change lets three run: the running one pauses, the three waiting start.
    QString running;
    for (const QString& id : ids)
        running = StateOf(id) == ZavDownloadDownloading ? id : running;
    QTest::mouseClick(list->RowHolder(RowOf(list, running))->PauseButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(CountInState(ids, ZavDownloadDownloading), 3, kWaitMs);
    QCOMPARE(StateOf(running), int(ZavDownloadPaused));
    // "Pause all" acts on the rows shown.
    list->OnPauseAllTasks();
    QTRY_COMPARE_WITH_TIMEOUT(CountInState(ids, ZavDownloadPaused), 4, kWaitMs);
    // The task of the top row goes and the rows below move up: each shows its own task's bytes.
    QMap<int, QString> rows;
    // The map sorts by row number, so its first entry is the goods in the top row.
    for (const QString& id : ids)
        rows.insert(RowOf(list, id), id);
    Downloads()->RemoveTask(rows.first());
    QTRY_COMPARE_WITH_TIMEOUT(StateOf(rows.first()), -1, kWaitMs);
    for (auto it = std::next(rows.constBegin()); it != rows.constEnd(); ++it) {
        const int row = RowOf(list, it.value());
        // Each remaining task moves up by exactly one row.
        QCOMPARE(row, it.key() - 1);
        TZavDownloadTask* task = nullptr;
        QVERIFY(Downloads()->GetTask(it.value(), &task));
        const qint64 done = task->GetBytesDownloaded();
        // A task paused before its first byte has no size text and a hidden bar. Comparing each
        // row with its own task finds a holder that kept the numbers of the row it had before.
        const QString size = done > 0 ? TCommonApp::FormatFileSize(done) + L("/") + TCommonApp::FormatFileSize(400000)
                                      : QString();
        QCOMPARE(list->RowHolder(row)->SizeLabel()->text(), size);
        QCOMPARE(list->RowHolder(row)->ProgressBar()->isHidden(), size.isEmpty());
    }
    // The goods already removed is named once more; the wait below then expects -1 for all four.
    for (const QString& id : ids)
        Downloads()->RemoveTask(id);
    QTRY_COMPARE_WITH_TIMEOUT(CountInState(ids, -1), 4, kWaitMs);
    TGoodsDownloadRig::SetIni(L("ConcurrentDownload"), 1);
}

// Failed tasks of earlier cases, two rows a page: "Start all" retries only the two shown.
void TestDownloadPage::startAllActsOnThePageShown()
{
    // There must be more tasks than the two rows show, or acting on the page and acting on all
    // tasks would look the same.
    QVERIFY(Downloads()->GetTaskCount() > 2);
    TDownloadingWidget list;
    list.resize(900, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.Table()->setFixedHeight(list.Table()->horizontalHeader()->height() + 2 * TPagedTableWidget::kRowHeight);
    // One pixel more than before, so that a resize event is sent and the rows are counted with the
    // new table height.
    list.resize(900, 401);
    QApplication::processEvents();
    QCOMPARE(list.Table()->rowCount(), 2);
    QStringList shown{list.RowHolder(0)->GetGoodsId(), list.RowHolder(1)->GetGoodsId()};
    QVERIFY(!shown.contains(QString()));
    // Made after the list is filled, so it records only what the start brings about.
    QSignalSpy statuses(Downloads(), &TZavDownloadManager::SigDownloadStatusChanged);
    list.OnStartAllTasks();
    QStringList started;
    for (const QList<QVariant>& status : statuses)
        started.append(status.first().toString());
    // One task can report several statuses, and the order does not matter here, so both lists are
    // reduced to sorted ids.
    started.removeDuplicates();
    started.sort();
    shown.sort();
    QCOMPARE(started, shown);
    // The retried tasks fail again and so remain for pageOpensOnDownloadsWhenThereAreTasks.
    for (const QString& goodsId : shown)
        QTRY_COMPARE_WITH_TIMEOUT(StateOf(goodsId), int(ZavDownloadFailed), kWaitMs);
}

void TestDownloadPage::ageText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // Each limit is tried on both sides. Minutes and hours are cut, not rounded: 3599 s is 59
    // minutes and 86399 s is 23 hours. From a full day on the date is shown, and a time in the
    // future counts as just now.
    QTest::newRow("59") << 59 << L("Just now");
    QTest::newRow("60") << 60 << L("1 Minute ago");
    QTest::newRow("3599") << 3599 << L("59 Minute ago");
    QTest::newRow("3600") << 3600 << L("1 hour ago");
    QTest::newRow("86399") << 86399 << L("23 hour ago");
    QTest::newRow("86400") << 86400 << L("2026/03/13");
    QTest::newRow("future") << -500 << L("Just now");
}

void TestDownloadPage::ageText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    // A fixed present makes the date in the 86400 row independent of the day of the run: one day
    // before 14 March.
    const QDateTime now(QDate(2026, 3, 14), QTime(12, 0));
    QCOMPARE(TDownloadFinishedWidget::AgeText(now.addSecs(-seconds), now), text);
}

void TestDownloadPage::fileTypeText_data()
{
    QTest::addColumn<int>("zavType");
    QTest::addColumn<QString>("text");
    // Only a value of exactly 1 or 2 has a name; both bits together, 3, are as unknown as 0.
    QTest::newRow("zav") << 1 << L("ZAV");
    QTest::newRow("zozu") << 2 << L("ZOZU");
    QTest::newRow("not set") << 0 << L("Unknown");
    QTest::newRow("both bits") << 3 << L("Unknown");
}

void TestDownloadPage::fileTypeText()
{
    QFETCH(int, zavType);
    QFETCH(QString, text);
    QCOMPARE(TPagedTableWidget::FileTypeText(zavType), text);
}

void TestDownloadPage::downloadedListsValidFilesNewestFirst()
{
    // 398 has no shop id and no publisher: its record is incomplete.
    TZavGoodsInfo incomplete = TLibraryTestFiles::ValidGoods(L("398"));
    incomplete.shopId.clear();
    m_source.records.insert(L("398"), incomplete);
    // Made aside and moved in, so the library meets the older file with its final time.
    const QString older = TLibraryTestFiles::Zav(m_root.path(), L("396_a.zav"), 396);
    QFile file(older);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Two hours back. The age is cut to whole hours, so the text stays "2 hour ago" for nearly an
    // hour of test time.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(QFile::rename(older, m_rig.Books() + L("/396_a.zav")));
    QVERIFY(!TLibraryTestFiles::Zav(m_rig.Books(), L("397_b.zav"), 397).isEmpty());
    QVERIFY(!TLibraryTestFiles::Zav(m_rig.Books(), L("398_c.zav"), 398).isEmpty());
    TDownloadFinishedWidget list;
    list.resize(1000, 500);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTRY_VERIFY_WITH_TIMEOUT(ShownTexts(list.Table(), 1).contains(L("Goods 396")), kWaitMs);
    // 396 being listed does not mean that the other two files have been looked at. The pause gives
    // 398 the time to appear wrongly before its absence is checked.
    QTest::qWait(500);
    QApplication::processEvents();
    list.OnUpdate();
    const QStringList names = ShownTexts(list.Table(), 1);
    QVERIFY(!names.contains(L("Goods 398")));
    QVERIFY(names.indexOf(L("Goods 397")) < names.indexOf(L("Goods 396")));
    const int row = names.indexOf(L("Goods 396"));
    QCOMPARE(list.Table()->item(row, 6)->text(), L("2 hour ago"));
    QCOMPARE(list.Table()->item(names.indexOf(L("Goods 397")), 6)->text(), L("Just now"));
    QCOMPARE(list.Table()->item(row, 2)->text(), L("ZAV"));
    QCOMPARE(list.Table()->item(row, 5)->text(),
             TCommonApp::FormatFileSize(QFileInfo(m_rig.Books() + L("/396_a.zav")).size()));
    // A table 1000 pixels wide: name and publisher 255 each, author 170.
    QCOMPARE(list.Table()->width(), 1000);
    QCOMPARE(list.Table()->columnWidth(1), 255);
    QCOMPARE(list.Table()->columnWidth(3), 255);
    QCOMPARE(list.Table()->columnWidth(4), 170);
}

void TestDownloadPage::openDownloadDirReachesTheOpener()
{
    // The space and the umlaut show whether the path is passed on as a proper address: they become
    // %20 and %C3%BC.
    const QString folder = m_root.filePath(QString::fromUtf8("dl ü"));
    QVERIFY(QDir().mkpath(folder));
    TGoodsDownloadRig::SetIni(L("Download"), folder);
    TDownloadWidget* page = OpenPage(2);
    QVERIFY(page);
    const int before = m_opener.Calls().size();
    auto* button = page->FinishedList()->ToolBar()->findChild<QPushButton*>(QStringLiteral("btnOpenDir"));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // The downloaded list is tried through its button and the downloading list through its slot;
    // both must open the same folder, which gives the same line twice.
    page->DownloadingList()->OnOpenLocalDownloadDir();
    QTRY_COMPARE_WITH_TIMEOUT(m_opener.Calls().size(), before + 2, kWaitMs);
    const QString expected = L("1|") + QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
    QCOMPARE(m_opener.Calls().mid(before), (QStringList{expected, expected}));
}

void TestDownloadPage::pageOpensOnDownloadsWhenThereAreTasks()
{
    QVERIFY(Downloads()->GetTaskCount() > 0);
    TDownloadWidget page;
    // A new page starts on the downloading tab because tasks exist.
    QCOMPARE(page.Tabs()->currentIndex(), 1);
    page.Tabs()->setCurrentIndex(2);
    // The tab number in the address does not move a page that is already on another tab.
    page.Load(QUrl(QStringLiteral("tavelo://downloadmgr?tab=0")));
    QCOMPARE(page.Tabs()->currentIndex(), 2);
    QCOMPARE(page.Tabs()->tabText(0), L("Awaiting Download"));
    QVERIFY(page.Tabs()->styleSheet().startsWith(L("QTabBar::tab{width:")));
}

QTEST_MAIN(TestDownloadPage)
#include "TestDownloadPage.moc"
