// The device page in the real main window, offscreen, with the real managers: the device link to
// a stand-in devicehub with a pen on drive E, the account stand-in with alice's goods, goods files
// in a watched folder. Views, selection across pages and modes, deletion and the pen's header.
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"
#include "device/TZAVDeviceProcessor.h"
#include "device/ipc/EZAVDeviceEvent.h"
#include "library/TCloudGoodsManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLocalGoodsManager.h"
#include "library/TLoginManager.h"
#include "library/TPayRecordManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "library/TUserRecordManager.h"
#include "library/TZavDownloadManager.h"
#include "platform/DriveLetters.h"
#include "platform/VolumeSpace.h"
#include "player/TPlayerManager.h"
#include "tests/device/TFakeDeviceHub.h"
#include "tests/device/TFakePenTable.h"
#include "tests/library/TAccountRig.h"
#include "tests/library/TLibraryTestFiles.h"
#include "tests/support/TDialogDriver.h"
#include "tests/ui/TAliceWindow.h"
#include "ui/TCenterWidget.h"
#include "ui/TDeviceGoodsIconView.h"
#include "ui/TDeviceGoodsIconWidget.h"
#include "ui/TDeviceGoodsTableView.h"
#include "ui/TDeviceWidget.h"
#include "ui/TMainWindow.h"
#include "widgets/TBubbleDialog.h"
#include "widgets/TMessageDialog.h"
#include "widgets/TPageSelectWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// The pen's name ties the fakes together: the pen table, alice's account, the window's start and
// the removal event must all use the same one.
const std::string kPen = "ZAV3705000001";
// With the two cloud goods this makes 25 rows, which at 12 a page gives pages of 12, 12 and 1.
constexpr int kLocalFiles = 23;
#ifdef TAVELO_DELETE_RUNS
// The AddressSanitizer copy repeats the deletions, whose results come back from the deleter's thread.
constexpr int kDeleteRuns = TAVELO_DELETE_RUNS;
#else
// Once is enough for an ordinary run.
constexpr int kDeleteRuns = 1;
#endif

TLibraryManagerNew* Library()
{
    return TLibraryManagerNew::Instance();
}

// Notes a wrong question as a failure but still clicks, so that the dialog does not stay open and
// hold up the test.
void AnswerOk(TDialogDriver& driver)
{
    if (!driver.Texts().contains(QStringLiteral("Sure to delete?")))
        driver.Fail(QStringLiteral("not the delete question: ") + driver.Texts().join(QLatin1Char('|')));
    driver.Click(QStringLiteral("CommonBlueButton"), QStringLiteral("ok"));
}

void AnswerCancel(TDialogDriver& driver)
{
    driver.Click(QStringLiteral("CommonBlueFrameButton"), QStringLiteral("cancel"));
}

// A goods view of a fixed page size, to count the pages a refresh shows.
class TFixedPageView : public TDeviceGoodsView
{
public:
    // Tests may change it, but must call OnDataChanged() afterwards for the view to divide its
    // pages anew.
    int capacity = 12;
    // Counts the pages handed over for display, so a test can tell one refresh from two or none.
    int shown = 0;
    // Selecting all has no meaning without cells; tests choose items through Select() instead.
    void SelectAll() override {}
    void UnselectAll() override {}
    int PageCapacity() override { return capacity; }
    void ShowItems(const QList<TGoodsItemInfo>&) override { ++shown; }
    // Replaces the whole selection, so an empty list clears it.
    void OnSelectGoods(TGoodsPairList list) override { SelectionList() = list; }
    void Select(const TGoodsItemInfo& item) { SetGoodsSelected(PairOf(item), true); }
};

// One colour all over, so a single pixel is enough to tell which cover a cell shows.
QImage SolidPng(const QColor& colour)
{
    QImage image(150, 150, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Reads the middle of a 150 pixel cover. A label without a picture gives an invalid colour, so a
// test can simply wait until the right one appears.
QColor CoverCentre(TDeviceGoodsIconWidget* cell)
{
    return cell->CoverLabel()->pixmap(Qt::ReturnByValue).toImage().pixelColor(75, 75);
}

// The log grows through the whole run, so callers compare the count before and after a step.
int LogLines(const char* text)
{
    return TLibraryTestFiles::LogLines(QLatin1String(text));
}

} // namespace

// All the tests share one main window, one signed-in account and one set of files, and depend on
// their order. Standalone views check paging and deletion, then the tests from
// cellsShowButtonsByStorageAndToggleInside() on use the page in the window. Since filters and
// selections would carry over, most of them put these back before they end. Signals from the
// library and deleter arrive later, hence the many waits.
class TestDevicePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesFollowTheCountAndMasks();
    void deleteAsksOnlyForLocalGoodsOfThePage();
    void onlyRemovedFilesLeaveTheSelection();
    void storageFromFreeAndTotal_data();
    void storageFromFreeAndTotal();
    void gridMeasure_data();
    void gridMeasure();
    void cellsShowButtonsByStorageAndToggleInside();
    void coversFromTheThumbnailFolderAndLater();
    void tableRowsFollowThePage();
    void filterBoxesSetBothViews();
    void selectionSurvivesModesAndPages();
    void deleteButtonsWorkThroughTheShownViewOnly();
    void cloudDownloadPutsTheGoodsInTheDownloads();
    // Last: once the pen went, the window's menu bar takes its next coming.
    void headerFollowsThePen();

private:
    TDeviceWidget* OpenPage();
    // This helper and the next are not slots, so Qt Test does not run them by themselves; the
    // slots above repeat them kDeleteRuns times.
    void DeleteQuestions();
    void FolderReplacedBeforeOk();
    QStringList MakeFiles(const QString& folder, int firstId, int count);

    // Declared first and so destroyed last: the drive folder and the watched folders lie in it.
    QTemporaryDir m_root;
    TAccountRig m_rig;
    // The managers receive its address and not a copy, so it must outlive them; they are shut down
    // in cleanupTestCase().
    TFakeGoodsSource m_source;
    // The hub answers through this table's handler. It stands before m_hub so that it is destroyed
    // after it.
    std::unique_ptr<TFakePenTable> m_pens;
    std::unique_ptr<TFakeDeviceHub> m_hub;
    std::unique_ptr<TMainWindow> m_window;
    QString m_goods;
};

// Makes count files with consecutive ids, the id being both in the name and in the content: 500
// gives 500_goods.zav. Returns the full paths, in the order of the ids. An existing folder is no
// error.
QStringList TestDevicePage::MakeFiles(const QString& folder, int firstId, int count)
{
    QStringList files;
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1_goods.zav").arg(firstId + i);
        files << TLibraryTestFiles::Zav(folder, name, firstId + i);
    }
    return files;
}

// Builds the surroundings before the window opens, because opening it signs in and connects the
// pen at once. Account, goods details, covers, files and the hub must be ready by then; the last
// line waits until the library has found them all.
void TestDevicePage::initTestCase()
{
    // Needed before this type can travel in queued signals or be kept by a signal spy.
    qRegisterMetaType<QNetworkReply::NetworkError>();
    TLibraryTestFiles::CaptureLog();
    qputenv("TAVELO_TEST_DRIVES", QByteArray("E=") + QFile::encodeName(m_root.filePath(L("penE"))));
    // Drive E must lead to a real folder, since the page header measures its free space.
    QVERIFY(QDir().mkpath(m_root.filePath(L("penE/Books"))));
    m_pens = std::make_unique<TFakePenTable>();
    m_pens->Add({kPen, 'E'});
    m_hub = TFakeDeviceHub::StartServing(m_pens->Handler());
    QVERIFY(m_hub);
    QVERIFY(m_rig.Start());
    // Alice's two payment records make 301 and 302 her cloud goods.
    QJsonObject accounts = TAliceWindow::Accounts(kPen);
    const QJsonArray pays{QJsonObject{{L("goodsId"), L("301")}, {L("payTime"), L("2026-01-04T00:00:00")}},
                          QJsonObject{{L("goodsId"), L("302")}, {L("payTime"), L("2026-01-06T00:00:00")}}};
    accounts.insert(L("records"), QJsonObject{{L("u-alice"), QJsonObject{{L("pay"), pays}}}});
    QVERIFY(m_rig.Reset(accounts));
    // The records tell the library about goods it meets by id, so there must be one for each id
    // used in this class.
    for (const char* id : {"301", "302"})
        m_source.records.insert(L(id), TLibraryTestFiles::ValidGoods(L(id)));
    // Gives the list an item of the second kind, for the type column and the type filter.
    m_source.records[L("302")].zavType = 2;
    // 301's cover is in the thumbnail folder already; 302's comes from the file service.
    m_source.records[L("301")].cover = m_rig.Fake().BaseUrl(L("files")) + L("/cached.png");
    m_source.records[L("302")].cover = m_rig.Fake().BaseUrl(L("files")) + L("/remote.png");
    // Red stands for the local cover and blue for the downloaded one, so the colour shows where a
    // cover came from. This one is stored under the last part of its address, where the page looks
    // before it asks the server.
    QVERIFY(SolidPng(Qt::red).save(TCommonApp::Instance()->GetThumbnailDir() + L("/cached.png"), "PNG"));
    QByteArray remote;
    QBuffer buffer(&remote);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && SolidPng(Qt::blue).save(&buffer, "PNG"));
    QVERIFY(m_rig.Fake().AddFile(
        QJsonObject{{L("name"), L("remote.png")}, {L("bodyBase64"), QString::fromLatin1(remote.toBase64())}}));
    Library();
    TCloudGoodsManager::Instance()->SetGoodsInfoSource(&m_source);

    // Details for the two files that the deletion test makes later.
    for (int id : {601, 602})
        m_source.records.insert(QString::number(id), TLibraryTestFiles::ValidGoods(QString::number(id)));
    for (int id = 500; id < 500 + kLocalFiles; ++id)
        m_source.records.insert(QString::number(id), TLibraryTestFiles::ValidGoods(QString::number(id)));
    TLocalGoodsManager::Instance()->SetGoodsInfoSource(&m_source);
    // The library watches the earlier download folders whenever the pen becomes ready.
    m_goods = m_root.filePath(L("goods"));
    // The second folder is empty for now but must exist to be watched; FolderReplacedBeforeOk()
    // fills it.
    QVERIFY(QDir().mkpath(m_root.filePath(L("more"))));
    TCommonApp::Instance()->SetDownloadHistoryDir({m_goods, m_root.filePath(L("more"))});
    QCOMPARE(MakeFiles(m_goods, 500, kLocalFiles).filter(L(".zav")).size(), kLocalFiles);

    // The window logs alice in (remembered, auto login) and starts the device link; the pen
    // that comes is checked and bound by the menu bar.
    m_window = TAliceWindow::Open(*m_hub, kPen);
    QVERIFY(m_window);
    // The first argument selects by storage: 7 takes all, 6 the local goods alone. 23 files and 2
    // cloud goods make 25; later page counts rely on this number, so no test starts before it is
    // reached.
    QTRY_COMPARE_WITH_TIMEOUT(Library()->QueryGoodsItemCount(7, 3, 3), kLocalFiles + 2, 15000);
}

// The window uses the managers and they use the hub, so they are taken down in that order.
void TestDevicePage::cleanupTestCase()
{
    m_window.reset();
    TAliceWindow::ShutdownManagers();
    m_hub.reset();
}

// Opens the page by a link, as the program does. May be called again when the page is already
// open. Returns null if another page is on show or the window does not appear, so callers check
// the result first.
TDeviceWidget* TestDevicePage::OpenPage()
{
    m_window->show();
    m_window->OnUrlReceived(QUrl(QStringLiteral("tavelo://devicemgr")));
    auto* page = qobject_cast<TDeviceWidget*>(m_window->CenterWidget()->currentWidget());
    if (!page || !QTest::qWaitForWindowExposed(m_window.get()))
        return nullptr;
    return page;
}

// Uses a view outside the window, so that nothing but the test changes its size, masks or page.
// The counter shows that each change of page or filter displays the result once.
void TestDevicePage::pagesFollowTheCountAndMasks()
{
    TFixedPageView view;
    view.resize(400, 300);
    view.show();
    QTRY_COMPARE(view.shown, 1);
    // Let the library's and the layout's first reports pass.
    QTest::qWait(300);
    QCOMPARE(view.PageSelector()->GetPageCount(), 3); // 25 rows, 12 a page
    // Taken after the pause, so late refreshes do not count towards the next step.
    int shown = view.shown;
    view.PageSelector()->SetCurrentPage(3);
    // Two full pages hold 24 rows and leave one for page 3.
    QCOMPARE(view.PageItems().size(), 1);
    QCOMPARE(view.shown, shown + 1);

    // Unchanged masks: no query, nothing shown.
    const int queries = LogLines("TLibraryManagerNew::QueryGoodsItemCount");
    shown = view.shown;
    // 3 and 7 are the masks the view starts with. The count of logged queries shows that the call
    // ends before it asks the library.
    view.SetFilter(3, 7);
    QCOMPARE(LogLines("TLibraryManagerNew::QueryGoodsItemCount"), queries);
    QCOMPARE(view.shown, shown);

    // Cloud goods only: one page; the lowered page is shown once.
    view.SetFilter(3, 1);
    // Page 3 no longer exists, so the selector falls back to 1. That change could cause a refresh
    // of its own beside the filter's; the counter allows just one.
    QCOMPARE(view.PageSelector()->GetPageCount(), 1);
    QCOMPARE(view.PageSelector()->GetCurrentPage(), 1);
    QCOMPARE(view.shown, shown + 1);
    QCOMPARE(view.PageItems().size(), 2);
    QVERIFY(!view.IsAllSelected());

    // An empty list: one page, an empty page, not all selected.
    view.SetFilter(0, 7);
    // Type mask 0 matches nothing. No row is unselected then, yet an empty page must not count as
    // all selected.
    QCOMPARE(view.PageSelector()->GetPageCount(), 1);
    QVERIFY(view.PageItems().isEmpty());
    QVERIFY(!view.IsAllSelected());
}

void TestDevicePage::deleteAsksOnlyForLocalGoodsOfThePage()
{
    // A failed check leaves only the helper, not this loop, so the loop has to ask whether the
    // test has failed.
    for (int run = 0; run < kDeleteRuns && !QTest::currentTestFailed(); ++run)
        DeleteQuestions();
}

// Goes through the answers of DeleteSelected() one after the other with a single selected file,
// which must still exist at the end: nothing on this page, cloud goods among them, nothing
// selected, and a cancelled question.
void TestDevicePage::DeleteQuestions()
{
    TFixedPageView view;
    view.resize(400, 300);
    view.show();
    QTRY_COMPARE(view.shown, 1);
    // Local goods come before the cloud goods, so the first row is a file.
    const TGoodsItemInfo firstLocal = view.PageItems().at(0);
    view.Select(firstLocal);

    // The selection lies on page 1; page 2 holds none of it: nothing is asked.
    view.PageSelector()->SetCurrentPage(2);
    {
        // Were anything asked, the driver would close it; it must time out instead.
        TDialogDriver driver;
        // Any dialog would do here, so the wait is short: after 300 ms the missing dialog counts
        // as the expected result.
        driver.Expect(
            QStringLiteral("QDialog"), [](TDialogDriver& d) { d.Close(); }, 300);
        view.DeleteSelected();
        QVERIFY(!driver.WaitDone());
        QVERIFY(driver.Answered().isEmpty());
    }
    // Goods on another page are left alone but stay selected.
    QCOMPARE(view.Selection().size(), 1);

    // A cloud item beside a local one on the current page deletes nothing.
    view.PageSelector()->SetCurrentPage(3);
    view.SetFilter(3, 7);
    // Puts all 25 rows on one page, so that a local and a cloud item can be selected side by side.
    view.capacity = 25;
    // The view does not notice the new capacity by itself.
    view.OnDataChanged();
    QCOMPARE(view.PageItems().size(), kLocalFiles + 2);
    const TGoodsItemInfo cloud = view.PageItems().last();
    QCOMPARE(cloud.storage, 1);
    view.Select(cloud);
    QStringList bubble;
    // Reads the texts before closing, as they are gone afterwards. The capture is by reference, so
    // the result is valid once WaitDone() has returned.
    const auto readBubble = [&bubble](TDialogDriver& d) {
        bubble = d.Texts();
        d.Close();
    };
    {
        TDialogDriver driver;
        driver.Expect(QStringLiteral("TBubbleDialog"), readBubble);
        view.DeleteSelected();
        QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
        QVERIFY2(bubble.contains(QStringLiteral("Cannot delete cloud goods")),
                 qPrintable(bubble.join(QLatin1Char('|'))));
    }
    // The local half of a mixed selection must not be deleted either.
    QVERIFY(QFile::exists(firstLocal.filePath));

    // An empty selection says so.
    view.OnSelectGoods({});
    {
        TDialogDriver driver;
        driver.Expect(QStringLiteral("TBubbleDialog"), readBubble);
        view.DeleteSelected();
        QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
        QVERIFY2(bubble.contains(QStringLiteral("Please select goods")), qPrintable(bubble.join(QLatin1Char('|'))));
    }

    // Cancel deletes nothing.
    view.Select(firstLocal);
    // Watches for a deletion reported by the deleter's thread, which could come after the dialog
    // is gone; hence the pause before the checks.
    QSignalSpy deleted(&view, &TDeviceGoodsView::FileDeleted);
    TDialogDriver driver;
    driver.Expect(QStringLiteral("TMessageDialog"), AnswerCancel);
    view.DeleteSelected();
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    QTest::qWait(100);
    QVERIFY(QFile::exists(firstLocal.filePath));
    QCOMPARE(deleted.count(), 0);
}

void TestDevicePage::onlyRemovedFilesLeaveTheSelection()
{
    // Stops after the first failed run, for the same reason as in the test before.
    for (int run = 0; run < kDeleteRuns && !QTest::currentTestFailed(); ++run)
        FolderReplacedBeforeOk();
}

// Deletes two files of which one cannot be removed. Only the removed one may be reported and leave
// the selection. Each run makes its files anew and clears up at the end, so it can be repeated.
void TestDevicePage::FolderReplacedBeforeOk()
{
    const QString folder = m_root.filePath(L("more"));
    const QStringList files = MakeFiles(folder, 601, 2);
    // Waits for the folder watcher: 23 files and the 2 new ones, without the cloud goods that mask
    // 6 leaves out.
    QTRY_COMPARE_WITH_TIMEOUT(Library()->QueryGoodsItemCount(6, 3, 3), kLocalFiles + 2, 15000);
    TFixedPageView view;
    // Room for all 27 rows, as DeleteSelected() looks only at the current page.
    view.capacity = 30;
    view.resize(400, 300);
    view.show();
    QTRY_COMPARE(view.shown, 1);
    // Selects by path, since the place of the new files in the list is not fixed here.
    for (const TGoodsItemInfo& item : view.PageItems()) {
        if (files.contains(item.filePath))
            view.Select(item);
    }
    QCOMPARE(view.Selection().size(), 2);
    QSignalSpy deleted(&view, &TDeviceGoodsView::FileDeleted);
    // While the question is open the first file becomes a folder, which the deleter never removes.
    TDialogDriver driver;
    // The file must be gone before a folder can take its name, and both steps must be done before
    // OK starts the deletion.
    driver.Expect(QStringLiteral("TMessageDialog"), [&files](TDialogDriver& d) {
        QFile::remove(files.at(0));
        QDir().mkpath(files.at(0));
        AnswerOk(d);
    });
    view.DeleteSelected();
    QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    // One report for two selected files: the failed one is passed over in silence.
    QTRY_COMPARE(deleted.count(), 1);
    QCOMPARE(deleted.at(0).at(0).toString(), files.at(1));
    QCOMPARE(deleted.at(0).at(1).toString(), L("602"));
    QVERIFY(!QFile::exists(files.at(1)));
    QCOMPARE(view.Selection().size(), 2); // the view's own selection is cleaned by the page
    // Does by hand what the device page does on the signal. Only the pair of path and id given
    // here leaves the selection.
    view.OnFileDeleted(files.at(1), L("602"));
    QCOMPARE(view.Selection(), TGoodsPairList({{files.at(0), L("601")}}));
    // Both left the library: one removed, the other no file any more; the folder stays.
    QTRY_COMPARE_WITH_TIMEOUT(Library()->QueryGoodsItemCount(6, 3, 3), kLocalFiles, 15000);
    QList<TGoodsItemInfo> rows;
    Library()->QueryGoodsItemInfo(rows, 6, 3, 3);
    // A count could be right by chance, so the rows themselves are searched for both paths.
    for (const TGoodsItemInfo& row : qAsConst(rows))
        QVERIFY(!files.contains(row.filePath));
    QVERIFY(QFileInfo(files.at(0)).isDir());
    // Frees the name again, or the next run could not write its file there.
    QDir(files.at(0)).removeRecursively();
}

// The percentage is the used part: with 2 of 8 GiB free, 6 are used, which is 75. A total of 0
// must give 0 and no division by zero, and negative numbers are raised to 0 first.
void TestDevicePage::storageFromFreeAndTotal_data()
{
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("text");
    const qint64 gib = qint64(1) << 30;
    QTest::newRow("2 GiB free of 8") << 2 * gib << 8 * gib << 75 << "6G<font color=#a0a0a0>/8G</font>";
    QTest::newRow("no size") << qint64(0) << qint64(0) << 0 << "0B<font color=#a0a0a0>/0B</font>";
    QTest::newRow("negative counts as 0") << qint64(-5) << qint64(-1) << 0 << "0B<font color=#a0a0a0>/0B</font>";
}

void TestDevicePage::storageFromFreeAndTotal()
{
    QFETCH(qint64, available);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QFETCH(QString, text);
    QCOMPARE(TDeviceWidget::StoragePercent(available, total), percent);
    QCOMPARE(TDeviceWidget::StorageText(available, total), text);
}

// Reads the header with the pen present, then takes the pen away and expects it to be cleared.
void TestDevicePage::headerFollowsThePen()
{
    TDeviceWidget* page = OpenPage();
    QVERIFY(page);
    // A copy, so the names to compare with do not depend on what the manager holds later.
    const TDeviceInfo pen = *TDeviceManager::Instance()->GetDeviceInfo();
    QCOMPARE(page->BrandLabel()->text(), pen.brandName);
    QCOMPARE(page->ModelLabel()->text(), pen.modelName);
    // The folder's file system is shared: its free space may move between two measures.
    QStringList texts;
    QList<int> percents;
    // Takes the same measure of drive E as the page should, turned into text and percent by the
    // page's own functions.
    const auto measure = [&texts, &percents] {
        std::uint64_t total = 0;
        std::uint64_t available = 0;
        QVERIFY(platform::VolumeSpace(platform::ResolveDrivePath("E:"), &total, &available));
        texts << TDeviceWidget::StorageText(qint64(available), qint64(total));
        percents << TDeviceWidget::StoragePercent(qint64(available), qint64(total));
    };
    // One measure before and one after the refresh: the header must agree with either.
    measure();
    page->OnDeviceStatusChanged(DeviceReady);
    measure();
    QVERIFY2(texts.contains(page->StorageLabel()->text()), qPrintable(page->StorageLabel()->text()));
    QVERIFY(percents.contains(page->StorageBar()->value()));
    // Guards against both sides agreeing on an empty measure.
    QVERIFY(!texts.first().startsWith(QLatin1String("0B")));

    // The pen leaves the table before the event is sent, so a manager that asks again after the
    // event does not find it.
    m_pens->Remove(kPen);
    // The event is sent again until the manager has taken it in, at most 30 times at 300 ms, so
    // for about 9 seconds.
    for (int i = 0; i < 30 && TDeviceManager::Instance()->GetDeviceStatus() != DeviceDisconnected; ++i) {
        m_hub->Publish(TFakeDeviceHub::DeviceEvent(int(EZAVDeviceEvent::Removal), 'E', kPen, kPen));
        QTest::qWait(300);
    }
    QCOMPARE(TDeviceManager::Instance()->GetDeviceStatus(), DeviceDisconnected);
    // Without a pen the header has a fixed text in G, unlike the 0B that a measured size of zero
    // gives.
    QCOMPARE(page->StorageLabel()->text(), L("0G<font color=#a0a0a0>/0G</font>"));
    QCOMPARE(page->StorageBar()->value(), 0);
    QVERIFY(page->BrandLabel()->text().isEmpty());
}

// Cells are 180 wide. In 905, five take 900 and leave 5 for four gaps, 1 each, which is too
// little; four take 720 and leave 185 for three gaps, 61 each. In 360 two cells fit exactly but
// without a gap, so one is used. 179 is less than one cell.
void TestDevicePage::gridMeasure_data()
{
    QTest::addColumn<int>("contentWidth");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("firstGap");
    QTest::newRow("905: 5 at gap 1 is too tight, 4 at 61") << 905 << 4 << 61;
    QTest::newRow("360: 2 at gap 0, so 1") << 360 << 1 << 0;
    QTest::newRow("179: none") << 179 << 0 << 0;
}

void TestDevicePage::gridMeasure()
{
    QFETCH(int, contentWidth);
    QFETCH(int, columns);
    QFETCH(int, firstGap);
    // A child may be narrower than the page selector wants, as in a small window.
    QWidget window;
    window.resize(1200, 800);
    auto* icons = new TDeviceGoodsIconView(&window);
    TDeviceGoodsIconView& view = *icons;
    // The extra 50 allow for the margins, 25 on each side, so contentWidth is what remains for the
    // cells.
    view.setGeometry(0, 0, contentWidth + 50, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Counted beforehand, since earlier layouts may have logged the same warning.
    const int warnings = LogLines("mnPageCapacity <= 0");
    view.OnDataChanged();
    QCOMPARE(view.ColumnCount(), columns);
    // A view too narrow for one cell must settle for an empty page and say so once in the log.
    // There are no cells to measure then.
    if (columns == 0) {
        QCOMPARE(view.LastPageCapacity(), 0);
        QCOMPARE(LogLines("mnPageCapacity <= 0"), warnings + 1);
        return;
    }
    QList<TDeviceGoodsIconWidget*> cells = view.Cells();
    QCOMPARE(cells.at(0)->pos().x(), 25);
    // For 905 the second cell starts at 25 + 180 + 61 = 266.
    if (columns > 1)
        QCOMPARE(cells.at(1)->pos().x(), 25 + 180 + firstGap);
    // Shrinking from 2 rows to 1 hides the second row's cells at the next page.
    QCOMPARE(view.RowCount(), 2);
    // The list of cells was taken before the view shrinks. The cells are hidden and kept for later
    // use, not deleted, so the pointers stay good.
    view.setGeometry(0, 0, contentWidth + 50, 400);
    QTRY_COMPARE(view.RowCount(), 1);
    for (int i = columns; i < cells.size(); ++i)
        QVERIFY(cells.at(i)->isHidden());
}

// A local cell offers deletion, a cloud cell the download. Then the mouse handling is tried on the
// cloud cell.
void TestDevicePage::cellsShowButtonsByStorageAndToggleInside()
{
    TDeviceWidget* page = OpenPage();
    QVERIFY(page);
    page->OnIconModeButtonClicked();
    page->StorageBox()->setCurrentIndex(0);
    TDeviceGoodsIconView* view = page->IconView();
    view->OnDataChanged();
    TDeviceGoodsIconWidget* local = nullptr;
    // Hidden cells are skipped, because they may still hold an item from an earlier page.
    for (TDeviceGoodsIconWidget* cell : view->Cells()) {
        if (!cell->isHidden() && cell->Item().storage == 6 && !local)
            local = cell;
    }
    QVERIFY(local);
    QVERIFY(!local->DeleteButton()->isHidden());
    QVERIFY(local->CloudDownloadButton()->isHidden());
    QVERIFY(local->ZavLogo()->isVisibleTo(local));

    page->StorageBox()->setCurrentIndex(2); // cloud
    QTRY_VERIFY(!view->PageItems().isEmpty());
    TDeviceGoodsIconWidget* cloud = view->Cells().at(0);
    QCOMPARE(cloud->Item().storage, 1);
    QVERIFY(cloud->DeleteButton()->isHidden());
    QVERIFY(!cloud->CloudDownloadButton()->isHidden());

    // A release 3 pixels inside the border does not toggle; 6 pixels inside does.
    QSignalSpy selection(view, &TDeviceGoodsView::SelectionChanged);
    QTest::mousePress(cloud, Qt::LeftButton, Qt::NoModifier, QPoint(90, 125));
    QTest::mouseRelease(cloud, Qt::LeftButton, Qt::NoModifier, QPoint(3, 125));
    QVERIFY(!cloud->IsSelected());
    QTest::mousePress(cloud, Qt::LeftButton, Qt::NoModifier, QPoint(90, 125));
    QTest::mouseRelease(cloud, Qt::LeftButton, Qt::NoModifier, QPoint(6, 125));
    QVERIFY(cloud->IsSelected());
    QCOMPARE(selection.count(), 1);
    QVERIFY(view->IsGoodsSelected(cloud->GetPathGoodsId()));
    // Hovering switches the style sheet's name.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(cloud, &enter);
    QCOMPARE(cloud->objectName(), L("DeviceGoodsIconWidgetHover"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(cloud, &leave);
    QCOMPARE(cloud->objectName(), L("DeviceGoodsIconWidget"));
    // The click was made in the icon view; the page passes it on to the hidden table, so both hold
    // the same selection.
    QVERIFY(page->TableView()->IsGoodsSelected(cloud->GetPathGoodsId()));
    // Both views are cleared and the filter goes back to all goods, because the next tests use the
    // same page.
    view->OnSelectGoods({});
    page->TableView()->OnSelectGoods({});
    page->StorageBox()->setCurrentIndex(0);
}

// 301 has its cover in the thumbnail folder, 302 must fetch it. The colours show what is displayed
// and the server's record shows how it got there.
void TestDevicePage::coversFromTheThumbnailFolderAndLater()
{
    TDeviceWidget* page = OpenPage();
    QVERIFY(page);
    page->OnIconModeButtonClicked();
    page->StorageBox()->setCurrentIndex(2);
    TDeviceGoodsIconView* view = page->IconView();
    QTRY_COMPARE(view->PageItems().size(), 2);
    TDeviceGoodsIconWidget* cached = nullptr;
    TDeviceGoodsIconWidget* remote = nullptr;
    // Finds the cells by id, as their order is not what this test is about.
    for (TDeviceGoodsIconWidget* cell : view->Cells()) {
        if (!cell->isHidden() && cell->Item().goodsId == L("301"))
            cached = cell;
        if (!cell->isHidden() && cell->Item().goodsId == L("302"))
            remote = cell;
    }
    QVERIFY(cached && remote);
    // Filled again with no event in between: the cached cover shows at once.
    cached->SetItem(cached->Item());
    QCOMPARE(CoverCentre(cached), QColor(Qt::red));
    // The blue cover may have come during an earlier test already. That does no harm, since the
    // record of requests is not cleared in between.
    QTRY_COMPARE_WITH_TIMEOUT(CoverCentre(remote), QColor(Qt::blue), 10000);
    QVERIFY(!m_rig.Fake().Requests(L("/files/remote.png")).isEmpty());
    QVERIFY(m_rig.Fake().Requests(L("/files/cached.png")).isEmpty());
    page->StorageBox()->setCurrentIndex(0);
}

// Checks the table's own part: how many rows fit, what they show, and that row selection, check
// boxes and the box for all keep in step.
void TestDevicePage::tableRowsFollowThePage()
{
    TDeviceWidget* page = OpenPage();
    QVERIFY(page);
    page->OnListModeButtonClicked();
    TDeviceGoodsTableView* view = page->TableView();
    QTableWidget* table = view->Table();
    // Rows are 30 high, with 5 pixels to spare. At a height of 400 and a header of 30 that is 365
    // / 30, so 12 rows.
    const int capacity = (table->height() - table->horizontalHeader()->height() - 5) / 30;
    QTRY_COMPARE(view->LastPageCapacity(), capacity);
    QVERIFY(capacity > 2);
    QCOMPARE(table->rowCount(), view->PageItems().size());
    for (int row = 0; row < table->rowCount(); ++row) {
        const TGoodsItemInfo& item = view->PageItems().at(row);
        QCOMPARE(table->item(row, 0)->text(), item.name);
        QCOMPARE(table->item(row, 1)->text(), item.zavType == 1 ? L("ZAV") : L("ZOZU"));
    }
    // Selecting every row by the mouse reports the whole page; one row less reports false.
    QSignalSpy all(view, &TDeviceGoodsView::SelectAllChanged);
    // Clicks in column 2, away from the check box in column 0. A plain click must add the row and
    // leave the others selected, or the whole page would never be reached.
    for (int row = 0; row < table->rowCount(); ++row)
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                          table->visualItemRect(table->item(row, 2)).center());
    QVERIFY(!all.isEmpty());
    QCOMPARE(all.last().at(0).toBool(), true);
    QVERIFY(page->SelectAllBox()->isChecked());
    for (int row = 0; row < table->rowCount(); ++row)
        QCOMPARE(table->item(row, 0)->checkState(), Qt::Checked);
    // A second click on the same row takes it out again, and its check box has to follow.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualItemRect(table->item(0, 2)).center());
    QCOMPARE(all.last().at(0).toBool(), false);
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Unchecked);
    // The check box drives its row.
    table->item(0, 0)->setCheckState(Qt::Checked);
    QVERIFY(table->selectionModel()->isRowSelected(0, QModelIndex()));
    // Clearing the box for all empties the selection, so the paging below starts without one.
    page->SelectAllBox()->setChecked(false);
    QVERIFY(view->Selection().isEmpty());

    // A last page of fewer rows removes rows; going back appends them again.
    const int pages = view->PageSelector()->GetPageCount();
    view->PageSelector()->SetCurrentPage(pages);
    // What remains of 25 rows after the full pages: with room for 12 there are 3 pages and 25 - 24
    // = 1 row on the last.
    const int last = (kLocalFiles + 2) - capacity * (pages - 1);
    QCOMPARE(table->rowCount(), last);
    view->PageSelector()->SetCurrentPage(1);
    QCOMPARE(table->rowCount(), capacity);
}

// The boxes give indexes, the views take masks. Storage 0, 1, 2 become 7, 6, 1, and file type 0
// and 2 become 3 and 2. The hidden view must follow too, or it would show other goods after a
// change of mode.
void TestDevicePage::filterBoxesSetBothViews()
{
    TDeviceWidget* page = OpenPage();
    QVERIFY(page);
    page->StorageBox()->setCurrentIndex(2);
    for (TDeviceGoodsView* view :
         {static_cast<TDeviceGoodsView*>(page->IconView()), static_cast<TDeviceGoodsView*>(page->TableView())}) {
        QCOMPARE(view->TypeMask(), 3);
        QCOMPARE(view->StorageMask(), 1);
    }
    page->FileTypeBox()->setCurrentIndex(2);
    QCOMPARE(page->TableView()->TypeMask(), 2);
    page->FileTypeBox()->setCurrentIndex(0);
    QCOMPARE(page->IconView()->TypeMask(), 3);
    page->StorageBox()->setCurrentIndex(1);
    QCOMPARE(page->IconView()->StorageMask(), 6);
    page->StorageBox()->setCurrentIndex(0);
    QCOMPARE(page->TableView()->StorageMask(), 7);
}

// Both views hold the same selection, and the box for all describes only the page on show. So
// turning the page may clear the box but not the selection.
void TestDevicePage::selectionSurvivesModesAndPages()
{
    TDeviceWidget* page = OpenPage();
    QVERIFY(page);
    page->OnIconModeButtonClicked();
    // The button of the mode in use is hidden; only the way to the other mode is offered.
    QVERIFY(page->IconModeButton()->isHidden());
    QVERIFY(!page->ListModeButton()->isHidden());
    TDeviceGoodsIconView* icons = page->IconView();
    icons->OnDataChanged();
    // With a single page the steps below would prove nothing.
    QVERIFY(icons->PageSelector()->GetPageCount() > 1);

    // "All" in icon mode: the visible cells, and the table follows; the box stays checked.
    QSignalSpy tableAll(page->TableView(), &TDeviceGoodsView::SelectAllChanged);
    page->SelectAllBox()->setChecked(true);
    QVERIFY(page->SelectAllBox()->isChecked());
    const TGoodsPairList selected = icons->Selection();
    QCOMPARE(selected.size(), icons->PageItems().size());
    QCOMPARE(page->TableView()->Selection(), selected);
    QCOMPARE(tableAll.count(), 0);

    // Nothing on page 2 is selected, so the box is cleared by the program. This must not be taken
    // for a click by the user, which would empty the selection.
    icons->PageSelector()->SetCurrentPage(2);
    QVERIFY(!page->SelectAllBox()->isChecked());
    page->OnListModeButtonClicked();
    QVERIFY(!page->IconModeButton()->isHidden());
    QCOMPARE(page->Views()->currentIndex(), 1);
    QCOMPARE(page->TableView()->Selection(), selected);
    page->OnIconModeButtonClicked();
    // Back on page 1 the cells are filled again and must take their state from the kept selection.
    icons->PageSelector()->SetCurrentPage(1);
    for (TDeviceGoodsIconWidget* cell : icons->Cells()) {
        if (!cell->isHidden())
            QVERIFY(cell->IsSelected());
    }
    QVERIFY(page->SelectAllBox()->isChecked());
    // Cleared by the user this time, so the selection goes in both views.
    page->SelectAllBox()->setChecked(false);
    QVERIFY(icons->Selection().isEmpty());
    QVERIFY(page->TableView()->Selection().isEmpty());
}

// Both buttons serve two views, of which only the shown one may act. The selection is the same in
// both, so a second question would mean the hidden view had answered too.
void TestDevicePage::deleteButtonsWorkThroughTheShownViewOnly()
{
    TDeviceWidget* page = OpenPage();
    QVERIFY(page);
    page->OnListModeButtonClicked();
    // Refreshes the page first, so that the box selects what the library holds now.
    page->TableView()->OnDataChanged();
    page->SelectAllBox()->setChecked(true);
    int questions = 0;
    for (QPushButton* button : {page->DeleteIconButton(), page->DeleteTextButton()}) {
        TDialogDriver driver;
        driver.Expect(QStringLiteral("TMessageDialog"), [&questions](TDialogDriver& d) {
            ++questions;
            // Cancelled, so the files are still there for the second button.
            AnswerCancel(d);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(driver.WaitDone(), qPrintable(driver.Failure()));
    }
    // One question per press: the hidden icon view asked nothing.
    QTest::qWait(100);
    QCOMPARE(questions, 2);
    page->SelectAllBox()->setChecked(false);
}

void TestDevicePage::cloudDownloadPutsTheGoodsInTheDownloads()
{
    // As the program's entry wires it: goods being downloaded leave the cloud list.
    TCloudGoodsManager::Instance()->SetDownloadingTest([](const QString& goodsId) {
        // Existing() may give null before the first download, which counts as not downloading. The
        // check can so be made without creating the manager.
        const TZavDownloadManager* downloads = TZavDownloadManager::Existing();
        return downloads && downloads->IsDownloading(goodsId);
    });
    TDeviceWidget* page = OpenPage();
    QVERIFY(page);
    page->OnIconModeButtonClicked();
    page->StorageBox()->setCurrentIndex(2);
    TDeviceGoodsIconView* view = page->IconView();
    QTRY_COMPARE(view->PageItems().size(), 2);
    TDeviceGoodsIconWidget* cloud = view->Cells().at(0);
    // Noted now, because the same cell will hold the other item after the click.
    const QString goodsId = cloud->Item().goodsId;
    QSignalSpy links(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    QTest::mouseClick(cloud->CloudDownloadButton(), Qt::LeftButton);
    // The cell only sends a link; the window's dispatcher turns it into a download.
    QCOMPARE(links.count(), 1);
    QCOMPARE(links.at(0).at(0).toUrl(), QUrl(L("tavelo://download?goodsId=") + goodsId));
    QVERIFY(TZavDownloadManager::Instance()->IsDownloading(goodsId));
    // The page shown next no longer lists it.
    QCOMPARE(view->PageItems().size(), 1);
    QVERIFY(view->PageItems().at(0).goodsId != goodsId);
    // The first cell stays on show and is filled with the goods that are left.
    QVERIFY(!cloud->isHidden());
    QVERIFY(cloud->Item().goodsId != goodsId);
}

QTEST_MAIN(TestDevicePage)
#include "TestDevicePage.moc"
