/*
 * Drives the reader widget as a user would, with books generated at run time: opening, paging,
 * wheel, panning, dropped files, search, hot areas and closing in the middle of a load. Opening is
 * asynchronous: Open() starts the load and sigOpenFlag reports the result, so tests that need
 * pages go through OpenAndWait() first. Blocks of a page are painted late as well, which is why
 * pixel checks take their image from Settled(). The view is made anew for each test, while the two
 * main books are shared by the whole run. Scroll tests compare the bar with the layout, as the two
 * must agree.
 */
#include "pdf/TAbstractFile.h"
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfReaderWidget.h"
#include "tests/content/TContentFixtures.h"
#include "tests/pdf/TReaderBooks.h"
#include "tests/support/TMessageBoxWatchdog.h"
#include "widgets/TLoadingWidget.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QMovie>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
// The search by object name is recursive, so the bar is found at any depth below the view.
QScrollBar* Bar(TPdfReaderWidget* view, const char* name)
{
    return view->findChild<QScrollBar*>(QLatin1String(name));
}

// Each colour channel may differ by the tolerance itself but no more: with the default, 8 off
// passes and 9 off fails. Alpha is not compared.
bool Near(QRgb pixel, QColor expected, int tolerance = 8)
{
    return qAbs(qRed(pixel) - expected.red()) <= tolerance && qAbs(qGreen(pixel) - expected.green()) <= tolerance
           && qAbs(qBlue(pixel) - expected.blue()) <= tolerance;
}

// An alpha colour laid over the white page.
QColor OverWhite(int r, int g, int b, int a)
{
    // Integer blend against 255: for 204 at alpha 120 it gives (204 * 120 + 255 * 135) / 255 =
    // 231, and a channel of 255 stays 255.
    auto mix = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
    return QColor(mix(r), mix(g), mix(b));
}

void Wheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers)
{
    // The pixel delta is left empty and only the angle delta is set, as a plain mouse wheel
    // reports it; 120 is one notch.
    QWheelEvent event(QPointF(100, 100), QPointF(target->mapToGlobal(QPoint(100, 100))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

// Returns whether the drag was let in, not whether the drop had any effect; callers watch the
// signal for that.
bool Drop(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // event() is protected in QWidget but public in QObject, hence the cast; the call still
    // reaches the widget's override.
    static_cast<QObject*>(target)->event(&enter);
    if (!enter.isAccepted())
        return false;
    // Straight to the widget: the application routes drops only during a real drag.
    QDropEvent event(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(target)->event(&event);
    return true;
}
} // namespace

class TestPdfReaderWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensAtRealSizeAndPages();
    void reopenKeepsPage_data();
    void reopenKeepsPage();
    void brokenBooksShowFailure_data();
    void brokenBooksShowFailure();
    void cutBooks_data();
    void cutBooks();
    void schemeSelectsSource_data();
    void schemeSelectsSource();
    void wheel_data();
    void wheel();
    void pan_data();
    void pan();
    void drops_data();
    void drops();
    void search();
    void hotAreasShowAndClick();
    void fitWidthReportsZoom();
    void furtherOperations_data();
    void furtherOperations();
    void closeWhileLoading();

private:
    bool OpenAndWait(const QString& path, bool expected = true);
    // Paints until every block of the view has come.
    QImage Settled();
    // x and yFromTop are in page units from the page's top left corner; the result is a point of
    // the view at its present zoom and scroll position.
    QPoint ViewPoint(int page, int x, int yFromTop) const;

    TReaderBooks books;
    QString hotBook;
    // Three pages against the ten of hotBook, so the page count tells which of the two is open.
    QString otherBook;
    // Null between tests: init() fills it and cleanup() empties it. A test may also reset it
    // itself.
    std::unique_ptr<TPdfReaderWidget> view;
};

void TestPdfReaderWidget::initTestCase()
{
    // An empty path means that no book could be made. A failure here makes Qt Test skip the test
    // functions, which could not run without the books.
    hotBook = books.HotAreaBook();
    QVERIFY(!hotBook.isEmpty());
    otherBook = books.Make(QStringLiteral("other"), QJsonObject{{QStringLiteral("pageCount"), 3}});
    QVERIFY(!otherBook.isEmpty());
}

void TestPdfReaderWidget::init()
{
    view = std::make_unique<TPdfReaderWidget>();
    // Mouse points, scroll ranges and pixel checks in the tests count on this size.
    view->resize(1000, 800);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
}

void TestPdfReaderWidget::cleanup()
{
    view.reset();
}

// Returns true only if the load ended with the expected result, so passing false asks for a failed
// load. A refused Open() and a timeout count as false in both cases.
bool TestPdfReaderWidget::OpenAndWait(const QString& path, bool expected)
{
    // The spy must exist before Open(), or a result sent during that call would be lost.
    QSignalSpy opened(view.get(), &TPdfReaderWidget::sigOpenFlag);
    if (!view->Open(path))
        return false;
    // wait() looks only for a new signal and returns false if the result had already come before
    // it; the second check covers that case.
    if (!opened.wait(30000) && opened.isEmpty())
        return false;
    return opened.first().first().toBool() == expected;
}

QImage TestPdfReaderWidget::Settled()
{
    QImage image;
    // Each grab paints the view, which asks for the blocks it lacks, and the wait lets the event
    // loop deliver them. With 500 rounds of 10 ms this gives up after 5 seconds or a little more.
    for (int i = 0; i < 500; ++i) {
        image = view->grab().toImage();
        // Paints once more, so that the returned image comes from a paint made after the view was
        // complete.
        if (view->Document() && view->Document()->IsViewComplete())
            return view->grab().toImage();
        QTest::qWait(10);
    }
    // After a timeout the last image is returned although blocks may be missing; a caller that
    // must know asks IsViewComplete() itself.
    return image;
}

QPoint TestPdfReaderWidget::ViewPoint(int page, int x, int yFromTop) const
{
    // Page coordinates grow upwards from the bottom edge, so the distance from the top is turned
    // round: on a page 800 high, 150 from the top is y = 650.
    const double height = view->Layout()->PageRect(page).height();
    return view->Layout()->PageToView(page, QPointF(x, height - yFromTop)).toPoint();
}

void TestPdfReaderWidget::opensAtRealSizeAndPages()
{
    QVERIFY(OpenAndWait(hotBook));
    QVERIFY(view->IsOpen());
    QCOMPARE(view->PageCount(), 10);
    // A PDF unit is 1/72 inch, so real size is the screen's dots per inch over 72: a 96 dpi screen
    // gives about 1.33.
    const double real = QGuiApplication::screens().first()->logicalDotsPerInchX() / 72.0;
    QCOMPARE(view->Layout()->ZoomFactor(), real);
    QVERIFY(!Bar(view.get(), "VProgressBar")->isHidden());
    QVERIFY(view->LoadingWidget()->isHidden());
    QSignalSpy jumped(view.get(), &TPdfReaderWidget::sigJumpToPage);
    view->GoToPage(6);
    QCOMPARE(view->CurrentPage(), 6);
    QVERIFY(!jumped.isEmpty());
    QCOMPARE(jumped.last().first().toInt(), 6);
    // Past the end goes to the last page.
    view->GoToPage(40);
    // Pages count from 0, so the last of ten is 9.
    QCOMPARE(view->CurrentPage(), 9);
    // The bar follows the page view's own scrolling back to the top.
    Bar(view.get(), "VProgressBar")->setValue(0);
    // Moving the bar alone must change the current page and report it, just as GoToPage() does.
    QCOMPARE(view->CurrentPage(), 0);
    QCOMPARE(jumped.last().first().toInt(), 0);
}

void TestPdfReaderWidget::reopenKeepsPage_data()
{
    QTest::addColumn<bool>("samePath");
    QTest::addColumn<int>("page");
    QTest::newRow("same path keeps the page") << true << 4;
    QTest::newRow("another path starts at 0") << false << 0;
}

void TestPdfReaderWidget::reopenKeepsPage()
{
    QFETCH(bool, samePath);
    QFETCH(int, page);
    QVERIFY(OpenAndWait(hotBook));
    view->GoToPage(4);
    QCOMPARE(view->CurrentPage(), 4);
    // The copy comes from the same generator under another name, so it is the path that decides
    // whether the page is kept.
    const QString next = samePath ? hotBook : books.HotAreaBook(QStringLiteral("copy"));
    QVERIFY(OpenAndWait(next));
    QCOMPARE(view->CurrentPage(), page);
}

void TestPdfReaderWidget::brokenBooksShowFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("random bytes") << "junk";
    // No branch of the test writes a file for this kind, so its path leads nowhere.
    QTest::newRow("missing file") << "missing";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("encrypted") << "encrypted";
}

void TestPdfReaderWidget::brokenBooksShowFailure()
{
    QFETCH(QString, kind);
    const QString path = books.Path(kind + QStringLiteral(".pdf"));
    if (kind == QLatin1String("junk"))
        QVERIFY(TContentFixtures::MakePdf(path, {}, {QStringLiteral("--mutate"), QStringLiteral("junk")}));
    if (kind == QLatin1String("empty"))
        QVERIFY(TContentFixtures::WriteFile(path, QByteArray()));
    if (kind == QLatin1String("encrypted"))
        QVERIFY(TContentFixtures::MakePdf(path, {}, {QStringLiteral("--encrypt")}));
    // Expects the load to report failure; a load that sends no result at all does not pass.
    QVERIFY(OpenAndWait(path, false));
    QVERIFY(!view->IsOpen());
    QVERIFY(!view->LoadingWidget()->isHidden());
    QCOMPARE(view->LoadingWidget()->findChild<QLabel*>(QStringLiteral("ProgressValueLbl"))->text(),
             QString::fromUtf8("打开PDF失败！"));
    QCOMPARE(view->LoadingWidget()->Movie()->state(), QMovie::NotRunning);
    // The failure is no spinner: nothing reads as still loading.
    QVERIFY(view->LoadingWidget()->findChild<QLabel*>(QStringLiteral("ProgressGifLbl"))->isHidden());
    QVERIFY(Bar(view.get(), "VProgressBar")->isHidden());
    QSignalSpy flag(view.get(), &TPdfReaderWidget::sigOpenFlag);
    // Asks for the result again without a new load. The spy is read straight after, so the signal
    // must be sent before the call returns.
    view->OnCheckOpenFlag();
    QCOMPARE(flag.takeFirst().first().toBool(), false);
    // Every operation is ignored without an open book.
    view->GoToPage(3);
    view->SetRotation(1);
    view->ShowHotAreas(true);
    QVERIFY(!view->IsHotAreasShown());
    // Painting must also work when there is no document to paint.
    view->grab();
}

void TestPdfReaderWidget::cutBooks_data()
{
    QTest::addColumn<int>("percent");
    QTest::newRow("10 %") << 10;
    QTest::newRow("50 %") << 50;
    // The end of a PDF normally holds the cross-reference table and the trailer, so even a small
    // cut there takes away the index of the file's objects.
    QTest::newRow("95 %") << 95;
}

// A cut book shows its surviving pages or the failure page; the paints come to rest either way.
void TestPdfReaderWidget::cutBooks()
{
    QFETCH(int, percent);
    QJsonArray pages;
    // Each page gets its own text and a mark, so the book has real content on all 20 pages for the
    // cut to damage.
    for (int i = 0; i < 20; ++i)
        pages.append(QJsonObject{{QStringLiteral("text"),
                                  QJsonArray{QJsonObject{{QStringLiteral("x"), 72},
                                                         {QStringLiteral("y"), 700},
                                                         {QStringLiteral("size"), 20},
                                                         {QStringLiteral("text"), QStringLiteral("page %1").arg(i)}}}},
                                 {QStringLiteral("mark"), true}});
    const QString whole = books.Path(QStringLiteral("whole.pdf"));
    QVERIFY(TContentFixtures::MakePdf(whole, QJsonObject{{QStringLiteral("pages"), pages}}));
    const QString cut = books.Path(QStringLiteral("cut%1.pdf").arg(percent));
    const QByteArray bytes = TContentFixtures::ReadFile(whole);
    // Integer division rounds down: 50 percent of 10001 bytes keeps the first 5000.
    QVERIFY(TContentFixtures::WriteFile(cut, bytes.left(bytes.size() * percent / 100)));
    QSignalSpy opened(view.get(), &TPdfReaderWidget::sigOpenFlag);
    QVERIFY(view->Open(cut));
    QVERIFY(opened.wait(30000));
    // Either result is right for a cut book, so the test branches on it rather than expecting one.
    if (opened.first().first().toBool()) {
        QVERIFY(view->PageCount() > 0);
        // Called for its paints only; the image is not needed. Blocks of damaged pages must count
        // as done too, or the view would never be complete.
        Settled();
        QVERIFY(view->Document()->IsViewComplete());
    } else {
        QVERIFY(!view->LoadingWidget()->isHidden());
    }
}

void TestPdfReaderWidget::schemeSelectsSource_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("network");
    QTest::newRow("http") << "http://127.0.0.1:9/a.pdf" << true;
    QTest::newRow("https") << "https://127.0.0.1:9/a.pdf" << true;
    // The scheme is matched with its case, so capitals are not taken for a network address.
    QTest::newRow("capital scheme is a local path") << "HTTP://127.0.0.1:9/a.pdf" << false;
}

void TestPdfReaderWidget::schemeSelectsSource()
{
    QFETCH(QString, path);
    QFETCH(bool, network);
    QVERIFY(view->Open(path));
    // The file object must be there as soon as Open() returns, before any data has come. The class
    // is asked for by name, so its header isn't needed.
    QCOMPARE(view->Document()->File()->inherits("TNetworkFile"), network);
    view->Close();
}

void TestPdfReaderWidget::wheel_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("modifiers");
    // Three values: -1 means no zoom signal, 0 a signal to zoom out, 1 a signal to zoom in.
    QTest::addColumn<int>("zooming");
    // A word instead of a number, because the end of the bar is known only once the book is open.
    QTest::addColumn<QString>("value");
    QTest::newRow("control zooms in") << 100 << 120 << int(Qt::ControlModifier) << 1 << "start";
    QTest::newRow("control zooms out") << 100 << -120 << int(Qt::ControlModifier) << 0 << "start";
    // Only Control by itself zooms; with Shift added the wheel scrolls as if no key were held.
    QTest::newRow("control and shift scroll")
        << 100 << -120 << int(Qt::ControlModifier | Qt::ShiftModifier) << -1 << "down";
    QTest::newRow("down") << 100 << -120 << 0 << -1 << "down";
    QTest::newRow("up") << 100 << 120 << 0 << -1 << "up";
    QTest::newRow("up stops at 0") << 20 << 120 << 0 << -1 << "zero";
    QTest::newRow("down stops at the end") << -20 << -120 << 0 << -1 << "max";
}

void TestPdfReaderWidget::wheel()
{
    QFETCH(int, start);
    QFETCH(int, delta);
    QFETCH(int, modifiers);
    QFETCH(int, zooming);
    QFETCH(QString, value);
    QVERIFY(OpenAndWait(hotBook));
    QScrollBar* bar = Bar(view.get(), "VProgressBar");
    // A negative start counts back from the end: -20 is 20 short of the maximum, so a step of 50
    // would overshoot and has to stop there.
    bar->setValue(start >= 0 ? start : bar->maximum() + start);
    const int before = bar->value();
    QSignalSpy zoom(view.get(), &TPdfReaderWidget::sigZooming);
    Wheel(view.get(), delta, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(zoom.count(), zooming < 0 ? 0 : 1);
    if (zooming >= 0)
        QCOMPARE(zoom.first().first().toBool(), zooming == 1);
    // One notch moves the bar by 50, so from 100 it goes to 150 or to 50. All the entries are
    // worked out for each row but only the row's own is read; a word missing here would yield 0.
    const QMap<QString, int> expected{{QStringLiteral("start"), before},
                                      {QStringLiteral("down"), before + 50},
                                      {QStringLiteral("up"), before - 50},
                                      {QStringLiteral("zero"), 0},
                                      {QStringLiteral("max"), bar->maximum()}};
    QCOMPARE(bar->value(), expected.value(value));
    QCOMPARE(view->Layout()->ScrollY(), bar->value());
}

void TestPdfReaderWidget::pan_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left pans") << int(Qt::LeftButton) << 0 << true;
    QTest::newRow("right pans") << int(Qt::RightButton) << 0 << true;
    QTest::newRow("middle does not") << int(Qt::MiddleButton) << 0 << false;
    // The same drag that pans an upright page must leave a rotated one where it is.
    QTest::newRow("rotated does not") << int(Qt::LeftButton) << 1 << false;
}

void TestPdfReaderWidget::pan()
{
    QFETCH(int, button);
    QFETCH(int, rotation);
    QFETCH(bool, moves);
    QVERIFY(OpenAndWait(hotBook));
    view->SetRotation(rotation);
    QScrollBar* bar = Bar(view.get(), "VProgressBar");
    // Starts away from the top, so the drag has room to scroll whichever way it goes.
    bar->setValue(300);
    const Qt::MouseButton b = Qt::MouseButton(button);
    QTest::mousePress(view.get(), b, Qt::NoModifier, QPoint(400, 400));
    // Built by hand so that it carries the button still held, which marks the move as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 300), b, b, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    QTest::mouseRelease(view.get(), b, Qt::NoModifier, QPoint(400, 300));
    // Checks only that the bar moved, not how far the 100 pixels took it.
    QCOMPARE(bar->value() != 300, moves);
    QCOMPARE(view->Layout()->ScrollY(), bar->value());
}

void TestPdfReaderWidget::drops_data()
{
    // One or more names joined by '|'; a name that ends in '/' stands for a folder.
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("no suffix") << QByteArray("x") << false;
    // This suffix and the next are pieces of the accepted ones, so a test for mere containment
    // would let them through. The whole suffix has to match, in either case.
    QTest::newRow("part of PDF") << QByteArray("x.df") << false;
    QTest::newRow("part of MAKER") << QByteArray("x.ker") << false;
    QTest::newRow("txt") << QByteArray("a.txt") << false;
    // A folder is refused even though its name ends like a book's.
    QTest::newRow("folder") << QByteArray("folder.pdf/") << false;
    QTest::newRow("two books") << QByteArray("X.PDF|b.pdf") << false;
    QTest::newRow("capital PDF") << QByteArray("X.PDF") << true;
    QTest::newRow("maker") << QByteArray("a.maker") << true;
}

void TestPdfReaderWidget::drops()
{
    QFETCH(QByteArray, encoded);
    const QStringList names = QString::fromLatin1(encoded).split(QLatin1Char('|'));
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    QList<QUrl> urls;
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(TContentFixtures::WriteFile(path, "%PDF-1.4\n"));
        urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    }
    QSignalSpy dropped(view.get(), &TPdfReaderWidget::sigDragFileEnter);
    // The drag must be let in for each row, also for names that are refused; the accepted column
    // says only whether the drop then sends the signal.
    QVERIFY(Drop(view.get(), urls));
    QCOMPARE(dropped.count(), accepted ? 1 : 0);
    if (accepted) {
        // The signal carries the absolute path first and the bare file name second, with its
        // capitals kept.
        QCOMPARE(dropped.first().at(0).toString(), QFileInfo(dir.filePath(names.first())).absoluteFilePath());
        QCOMPARE(dropped.first().at(1).toString(), names.first());
    }
}

void TestPdfReaderWidget::search()
{
    QVERIFY(OpenAndWait(hotBook));
    // Search reports through message boxes that would block the test; the watchdog answers them
    // and keeps their texts and their number.
    TMessageBoxWatchdog watchdog;
    view->Search(QStringLiteral("   "));
    // A text of blanks alone counts as empty.
    QCOMPARE(watchdog.Texts(), QStringList{QStringLiteral("search text can't be empty!")});
    view->Search(QStringLiteral("target"));
    QCOMPARE(view->SearchRecord().Page(), 0);
    QVERIFY(!view->SearchRecord().PointLists().isEmpty());
    // Repeating the same text goes on to the next page with a hit instead of starting over.
    view->Search(QStringLiteral("target"));
    QCOMPARE(view->SearchRecord().Page(), 1);
    // Eight more searches, one page each, lead from page 1 to page 9.
    for (int i = 2; i < 10; ++i)
        view->Search(QStringLiteral("target"));
    QCOMPARE(view->SearchRecord().Page(), 9);
    QCOMPARE(view->CurrentPage(), 9);
    // The last hit wraps to the first.
    view->Search(QStringLiteral("target"));
    QCOMPARE(view->SearchRecord().Page(), 0);
    // Still just the box for the blank text: going round from the last hit to the first shows no
    // message.
    QCOMPARE(watchdog.Answered(), 1);
    view->Search(QStringLiteral("nowhere"));
    // A search without a hit also clears the points of the one before, so nothing stale stays
    // marked.
    QVERIFY(view->SearchRecord().PointLists().isEmpty());
    QCOMPARE(watchdog.Texts().last(), QStringLiteral("No match text!"));
    // A rotated view does not search.
    view->SetRotation(1);
    view->Search(QStringLiteral("target"));
    QVERIFY(view->SearchRecord().PointLists().isEmpty());
    // The count has not grown: on a rotated view the search does nothing and says nothing.
    QCOMPARE(watchdog.Answered(), 2);
}

void TestPdfReaderWidget::hotAreasShowAndClick()
{
    QVERIFY(OpenAndWait(hotBook));
    QSignalSpy current(view.get(), &TPdfReaderWidget::CurrentSourceChange);
    QSignalSpy lists(view.get(), &TPdfReaderWidget::SourceListChanged);
    view->ShowHotAreas(true);
    // Showing the areas fills the list, announces it once and makes the first area current.
    QCOMPARE(lists.count(), 1);
    QCOMPARE(view->SourceList().size(), 2);
    QCOMPARE(view->SourceList().first().Suffix(), QStringLiteral("7"));
    const QString first = view->SourceList().at(0).Id();
    const QString second = view->SourceList().at(1).Id();
    QCOMPARE(view->CurrentSourceId(), first);
    // Taking the signal out leaves the spy empty, so the next entry can only come from the click
    // below.
    QCOMPARE(current.takeFirst().first().toString(), first);
    QImage image = Settled();
    // The current area is laid over the page in orange, the others in green. Both colours are
    // translucent, so they are compared as blended with white.
    const QColor orange = OverWhite(255, 204, 130, 120);
    const QColor green = OverWhite(114, 224, 140, 127);
    QVERIFY(Near(image.pixel(ViewPoint(0, 150, 150)), orange));
    QVERIFY(Near(image.pixel(ViewPoint(0, 350, 150)), green));
    // The outline of the current area.
    const QPoint edge = ViewPoint(0, 150, 100);
    bool outline = false;
    // Rounding can shift the thin line by a pixel or two, so five rows around the area's top edge
    // are tried, with a wider tolerance.
    for (int dy = -2; dy <= 2; ++dy)
        outline = outline || Near(image.pixel(edge + QPoint(0, dy)), QColor(240, 98, 98), 20);
    QVERIFY(outline);
    // A click on the other swaps them; nothing else is asked of the reader.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, ViewPoint(0, 350, 150));
    QCOMPARE(view->CurrentSourceId(), second);
    QCOMPARE(current.takeFirst().first().toString(), second);
    image = Settled();
    QVERIFY(Near(image.pixel(ViewPoint(0, 150, 150)), green));
    QVERIFY(Near(image.pixel(ViewPoint(0, 350, 150)), orange));
    // A click beside the areas changes nothing.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, ViewPoint(0, 250, 150));
    // The signal of the earlier click was taken out above, so an empty spy means this click sent
    // none.
    QVERIFY(current.isEmpty());
    // Hidden and shown again: the same list, the current area stays.
    view->ShowHotAreas(false);
    QVERIFY(Near(Settled().pixel(ViewPoint(0, 350, 150)), Qt::white));
    view->ShowHotAreas(true);
    QCOMPARE(view->CurrentSourceId(), second);
}

void TestPdfReaderWidget::fitWidthReportsZoom()
{
    QVERIFY(OpenAndWait(hotBook));
    QSignalSpy zoom(view.get(), &TPdfReaderWidget::sigSetZoomValue);
    // With 1 as the second value the zoom follows the view's width, as the wider view below shows.
    view->SetZoomParam(TPdfZoomParam{1.0, 1});
    QVERIFY(!zoom.isEmpty());
    const double fitted = view->Layout()->ZoomFactor();
    QCOMPARE(zoom.last().first().toDouble(), fitted);
    zoom.clear();
    view->resize(1200, 800);
    // A visible widget handles its resize before resize() returns, so no wait is needed.
    QVERIFY(!zoom.isEmpty());
    QVERIFY(zoom.last().first().toDouble() > fitted);
    zoom.clear();
    view->resize(1200, 801);
    // One pixel more in height leaves the width and so the fitted zoom as they were, and nothing
    // is reported.
    QVERIFY(zoom.isEmpty());
}

void TestPdfReaderWidget::furtherOperations_data()
{
    QTest::addColumn<QString>("operation");
    // Each name is the row's title and also picks its branch in the test. The last branch takes
    // whatever no other matches, so a new name needs a branch before it.
    for (const char* name : {"ScrollByKey", "SetCurrentSource", "SelectSource", "SelectNextSource",
                             "SelectPreviousSource", "ScrollRatios", "PlaceSourceMarker", "HasDiskSpaceFor"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestPdfReaderWidget::furtherOperations()
{
    QFETCH(QString, operation);
    QVERIFY(OpenAndWait(hotBook));
    QScrollBar* bar = Bar(view.get(), "VProgressBar");
    QSignalSpy current(view.get(), &TPdfReaderWidget::CurrentSourceChange);
    if (operation == QLatin1String("ScrollByKey")) {
        view->ScrollByKey(Qt::Key_Down);
        QCOMPARE(bar->value(), 50);
        view->ScrollByKey(Qt::Key_Up);
        // The first Up returns to 0 and the second would pass the top, so the bar has to stay
        // there.
        view->ScrollByKey(Qt::Key_Up);
        QCOMPARE(bar->value(), 0);
    } else if (operation == QLatin1String("SetCurrentSource")) {
        // The id is stored and announced without being looked up in the list; SelectSource() below
        // refuses one it doesn't know.
        view->SetCurrentSource(QStringLiteral("{x}"));
        QCOMPARE(view->CurrentSourceId(), QStringLiteral("{x}"));
        QCOMPARE(current.count(), 1);
    } else if (operation == QLatin1String("SelectSource")) {
        QVERIFY(!view->SelectSource(QStringLiteral("{x}")));
        view->ShowHotAreas(true);
        current.clear();
        // The second area is on page 0, so selecting it from the end of the book must scroll back
        // up.
        bar->setValue(bar->maximum());
        QVERIFY(view->SelectSource(view->SourceList().at(1).Id()));
        QVERIFY(bar->value() < bar->maximum());
        QCOMPARE(current.count(), 1);
    } else if (operation == QLatin1String("SelectNextSource")) {
        // The result tells what happened: 2 with no areas shown, 0 when the selection moved on, 1
        // when the last area was already current.
        QCOMPARE(view->SelectNextSource(), 2);
        view->ShowHotAreas(true);
        QCOMPARE(view->SelectNextSource(), 0);
        QCOMPARE(view->CurrentSourceId(), view->SourceList().at(1).Id());
        QCOMPARE(view->SelectNextSource(), 1);
    } else if (operation == QLatin1String("SelectPreviousSource")) {
        // Here 3 stands for no areas shown, 1 for being at the first area already and 0 for a step
        // back.
        QCOMPARE(view->SelectPreviousSource(), 3);
        view->ShowHotAreas(true);
        QCOMPARE(view->SelectPreviousSource(), 1);
        view->SetCurrentSource(view->SourceList().at(1).Id());
        QCOMPARE(view->SelectPreviousSource(), 0);
        QCOMPARE(view->CurrentSourceId(), view->SourceList().at(0).Id());
    } else if (operation == QLatin1String("ScrollRatios")) {
        view->SetScrollRatios(0.0, 0.5);
        // Start values no ratio can have, so an output left unset would fail the checks.
        double h = -1, v = -1;
        view->ScrollRatios(h, v);
        QCOMPARE(h, 0.0);
        // The bar holds whole numbers, so half way is met only nearly.
        QVERIFY(qAbs(v - 0.5) < 0.01);
    } else if (operation == QLatin1String("PlaceSourceMarker")) {
        view->ShowHotAreas(true);
        view->PlaceSourceMarker(view->SourceList().at(0));
        view->PlaceSourceMarker(view->SourceList().at(0));
        const QList<QPushButton*> markers = view->findChildren<QPushButton*>(QStringLiteral("PreviewTarget"));
        // Placing the marker twice moves the one button instead of adding another.
        QCOMPARE(markers.size(), 1);
        QVERIFY(!markers.first()->isHidden());
        // The first area's top left corner lies 100, 100 from the page's own.
        QCOMPARE(markers.first()->pos(), ViewPoint(0, 100, 100));
        bar->setValue(bar->maximum());
        view->PlaceSourceMarker(view->SourceList().at(0));
        QVERIFY(markers.first()->isHidden());
    } else {
        QVERIFY(view->HasDiskSpaceFor(1024));
        TMessageBoxWatchdog watchdog;
        // Only 2048 bytes below the largest qint64, more than a disk can offer, so the request
        // fails on any machine and shows one message.
        QVERIFY(!view->HasDiskSpaceFor(std::numeric_limits<qint64>::max() - 2048));
        QCOMPARE(watchdog.Answered(), 1);
    }
}

// Closing, reopening and destroying while the loader runs end the load first.
void TestPdfReaderWidget::closeWhileLoading()
{
    // Even rounds open the second book over a load still running; odd rounds close the first one
    // in between.
    for (int i = 0; i < 5; ++i) {
        view->Open(hotBook);
        if (i % 2)
            view->Close();
        view->Open(otherBook);
    }
    QVERIFY(OpenAndWait(otherBook));
    // Three pages prove that no late result of the ten-page book has replaced this one.
    QCOMPARE(view->PageCount(), 3);
    view->Open(hotBook);
    view->Close();
    // Runs the event loop for a while, so that a result of the closed load would arrive now and
    // show itself.
    QTest::qWait(50);
    QVERIFY(!view->IsOpen());
    QVERIFY(view->LoadingWidget()->isHidden());
    view->Open(hotBook);
    // Destroys the view with a load still running; the reset in cleanup() then finds a null
    // pointer and does nothing.
    view.reset();
}

QTEST_MAIN(TestPdfReaderWidget)
#include "TestPdfReaderWidget.moc"
