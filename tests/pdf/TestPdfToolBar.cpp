/*
 * Drives a shown PDF tool bar with clicks and key strokes and checks the signals it sends and the
 * texts it shows. Each test gets a new bar from init(), finds child widgets by object name and
 * attaches a QSignalSpy before the action it counts. A zoom request carries a factor that includes
 * the screen factor, so Percent() divides that out before comparing. Pages count from 0 in signals
 * and setters but from 1 in the page edit. Rotation and the hot-area toggle are shared between
 * bars, so init() resets them.
 */
#include "pdf/TPDFPageControlWidget.h"
#include "pdf/TPdfJumpPageWidget.h"
#include "pdf/TPdfSearchWidget.h"
#include "pdf/TPdfZoomWidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The search covers all levels below parent and gives null when the type or the object name does
// not match, so the names used here must follow those the widgets set.
template <typename T> T* Child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

// The percentage a zoom request stands for.
int Percent(const QSignalSpy& spy, const TPdfZoomWidget* zoom)
{
    // Needs at least one recorded request, because last() must not be called on an empty spy.
    const auto param = spy.last().first().value<TPdfZoomParam>();
    // With a screen factor of 1.5, a zoom of 1.875 gives 1.875 * 100 / 1.5 = 125. Rounding removes
    // floating-point remainders.
    return qRound(param.zoom * 100 / zoom->ScreenFactor());
}
} // namespace

class TestPdfToolBar : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void zoomSteps_data();
    void zoomSteps();
    void typedZoomIsClamped();
    void zoomReportsAndFit();
    void pageButtons_data();
    void pageButtons();
    void pageEntry_data();
    void pageEntry();
    void noPageCountSendsNothing();
    void rotationAndToggleAreShared();
    void searchSendsText();

private:
    // Replaced for each test function and data row; the last bar goes with the test object, before
    // the application ends.
    std::unique_ptr<TPDFPageControlWidget> bar;
};

void TestPdfToolBar::init()
{
    // Both values outlive a bar: without these resets, clicks in one test would shift the counts
    // expected by the next.
    TPdfZoomWidget::ResetRotation();
    TPdfSearchWidget::ResetHotAreaToggle();
    bar = std::make_unique<TPDFPageControlWidget>();
    bar->show();
    // A failure in init() makes Qt Test skip the test function that follows.
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
}

void TestPdfToolBar::zoomSteps_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("percent");
    // At either end of the list a step stays where it is but still sends a request.
    QTest::newRow("in at 6400 sends 6400 again") << "6400%"
                                                 << "ZoomInBtn" << 6400;
    QTest::newRow("out at 25 sends 25 again") << "25%"
                                              << "ZoomOutBtn" << 25;
    // 130 lies between two steps, so in goes up to 150 and out goes down to 125. The percent sign
    // may be left out.
    QTest::newRow("in from a typed 130") << "130"
                                         << "ZoomInBtn" << 150;
    QTest::newRow("out from a typed 130") << "130%"
                                          << "ZoomOutBtn" << 125;
    QTest::newRow("real size at 100 again") << "100%"
                                            << "RealSizeBtn" << 100;
    QTest::newRow("in from 100") << "100%"
                                 << "ZoomInBtn" << 125;
}

void TestPdfToolBar::zoomSteps()
{
    QFETCH(QString, shown);
    QFETCH(QString, button);
    QFETCH(int, percent);
    TPdfZoomWidget* zoom = bar->ZoomWidget();
    // For the two ends the list entry is selected first, so that the combo's index agrees with its
    // text.
    if (shown == QLatin1String("6400%"))
        zoom->Combo()->setCurrentIndex(TPdfZoomWidget::kStepCount - 1);
    if (shown == QLatin1String("25%"))
        zoom->Combo()->setCurrentIndex(0);
    zoom->Combo()->setEditText(shown);
    QSignalSpy requests(bar.get(), &TPDFPageControlWidget::sigChangeZoomParam);
    Child<QPushButton>(zoom, button.toLatin1().constData())->click();
    // click() delivers its signal before returning and no event loop runs in between, so the count
    // holds only what the click sent.
    QCOMPARE(requests.count(), 1);
    QCOMPARE(Percent(requests, zoom), percent);
    QCOMPARE(requests.last().first().value<TPdfZoomParam>().type, 0);
}

void TestPdfToolBar::typedZoomIsClamped()
{
    TPdfZoomWidget* zoom = bar->ZoomWidget();
    QSignalSpy requests(bar.get(), &TPDFPageControlWidget::sigChangeZoomParam);
    // Selecting the text makes the typed digits replace it instead of joining it.
    zoom->Combo()->lineEdit()->selectAll();
    QTest::keyClicks(zoom->Combo()->lineEdit(), QStringLiteral("9000"));
    // The request follows the typing with a delay, so the event loop has to run. Four keys give
    // one request, not four.
    QVERIFY(requests.wait(3000));
    QCOMPARE(requests.count(), 1);
    // 9000 is cut to the upper limit of 6400, and the combo shows the corrected value. Below, 3 is
    // raised to 25.
    QCOMPARE(Percent(requests, zoom), 6400);
    QCOMPARE(zoom->Combo()->currentText(), QStringLiteral("6400%"));
    zoom->Combo()->lineEdit()->selectAll();
    QTest::keyClicks(zoom->Combo()->lineEdit(), QStringLiteral("3%"));
    QVERIFY(requests.wait(3000));
    QCOMPARE(Percent(requests, zoom), 25);
}

void TestPdfToolBar::zoomReportsAndFit()
{
    TPdfZoomWidget* zoom = bar->ZoomWidget();
    QSignalSpy requests(bar.get(), &TPDFPageControlWidget::sigChangeZoomParam);
    // The reported value includes the screen factor, so the factor itself reads 100% and 1.3 times
    // it reads 130%.
    bar->SetZoomValue(zoom->ScreenFactor());
    QCOMPARE(zoom->Combo()->currentText(), QStringLiteral("100%"));
    bar->SetZoomValue(zoom->ScreenFactor() * 1.3);
    QCOMPARE(zoom->Combo()->currentText(), QStringLiteral("130%"));
    // Waits past the edit delay: a zoom reported to the bar may change the text but must not come
    // back as a request.
    QTest::qWait(TPdfZoomWidget::kEditDelayMs + 200);
    QVERIFY(requests.isEmpty());
    // Steps on from the reported 130, not from the last list entry chosen.
    bar->onZooming(true);
    QCOMPARE(Percent(requests, zoom), 150);
    Child<QPushButton>(zoom, "SuitablePageBtn")->click();
    QCOMPARE(requests.last().first().value<TPdfZoomParam>().type, 1);
    bar->ResetZoom();
    QCOMPARE(zoom->Combo()->currentIndex(), TPdfZoomWidget::kRealSizeIndex);
    QCOMPARE(Percent(requests, zoom), 100);
}

void TestPdfToolBar::pageButtons_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    QTest::newRow("first of ten") << 10 << 0 << false << true;
    QTest::newRow("middle") << 10 << 4 << true << true;
    QTest::newRow("last") << 10 << 9 << true << false;
    // Page 0 is also the last page here, yet next stays enabled; its click sends qMin(0 + 1, 1 -
    // 1) = 0.
    QTest::newRow("one-page book keeps next") << 1 << 0 << false << true;
}

void TestPdfToolBar::pageButtons()
{
    QFETCH(int, count);
    QFETCH(int, page);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    bar->SetPageCount(count);
    bar->SetCurrentPage(page);
    QCOMPARE(Child<QPushButton>(bar.get(), "ButtonPrePage")->isEnabled(), previous);
    QCOMPARE(Child<QPushButton>(bar.get(), "ButtonNextPage")->isEnabled(), next);
    QCOMPARE(Child<QLineEdit>(bar.get(), "LineEditIndexPage")->text(), QString::number(page + 1));
    QCOMPARE(Child<QLabel>(bar.get(), "TotalPageLbl")->text(), QStringLiteral("/%1").arg(count));
    QSignalSpy steps(bar.get(), &TPDFPageControlWidget::sigStepToPage);
    Child<QPushButton>(bar.get(), "ButtonNextPage")->click();
    // A disabled button ignores click(), so the last page sends nothing.
    QCOMPARE(steps.count(), next ? 1 : 0);
    if (next)
        QCOMPARE(steps.last().first().toInt(), qMin(page + 1, count - 1));
}

void TestPdfToolBar::pageEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");
    // Typed numbers count from 1: 3 gives index 2, and 99 is limited to the tenth page, index 9.
    QTest::newRow("empty goes to the first") << "" << 0;
    QTest::newRow("beyond goes to the last") << "99" << 9;
    QTest::newRow("single digit") << "3" << 2;
    QTest::newRow("within") << "10" << 9;
}

void TestPdfToolBar::pageEntry()
{
    QFETCH(QString, typed);
    QFETCH(int, page);
    bar->SetPageCount(10);
    // Index 4 is not the expected result of any row, so an entry that had no effect could not
    // pass.
    bar->SetCurrentPage(4);
    auto* edit = Child<QLineEdit>(bar.get(), "LineEditIndexPage");
    edit->clear();
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    // Attached after the typing, so only the Return key's signal is counted.
    QSignalSpy steps(bar.get(), &TPDFPageControlWidget::sigStepToPage);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(steps.count(), 1);
    QCOMPARE(steps.first().first().toInt(), page);
}

void TestPdfToolBar::noPageCountSendsNothing()
{
    bar->SetPageCount(10);
    bar->Reset();
    QCOMPARE(bar->JumpWidget()->PageCount(), 0);
    QVERIFY(Child<QLineEdit>(bar.get(), "LineEditIndexPage")->text().isEmpty());
    QSignalSpy steps(bar.get(), &TPDFPageControlWidget::sigStepToPage);
    // Without pages, neither the button nor a direct LastPage() call may send a page.
    Child<QPushButton>(bar.get(), "ButtonNextPage")->click();
    bar->JumpWidget()->LastPage();
    QVERIFY(steps.isEmpty());
}

// A second bar continues the first one's count until a shown book resets both values.
void TestPdfToolBar::rotationAndToggleAreShared()
{
    TPDFPageControlWidget second;
    QSignalSpy turns(bar.get(), &TPDFPageControlWidget::sigRotatePage);
    QSignalSpy secondTurns(&second, &TPDFPageControlWidget::sigRotatePage);
    // Two turns here and one on the second bar count 1, 2, 3; the fourth wraps to 0. Each spy
    // hears only its own bar.
    Child<QPushButton>(bar.get(), "RotatePageBtn")->click();
    Child<QPushButton>(bar.get(), "RotatePageBtn")->click();
    Child<QPushButton>(&second, "RotatePageBtn")->click();
    QCOMPARE(turns.last().first().toInt(), 2);
    QCOMPARE(secondTurns.last().first().toInt(), 3);
    Child<QPushButton>(&second, "RotatePageBtn")->click();
    QCOMPARE(secondTurns.last().first().toInt(), 0);
    QSignalSpy toggles(&second, &TPDFPageControlWidget::sigZavBtnClicked);
    // The first bar switches the toggle on, so the second bar's first click switches it off.
    Child<QPushButton>(bar.get(), "ZavHotAreaBtn")->click();
    Child<QPushButton>(&second, "ZavHotAreaBtn")->click();
    QCOMPARE(toggles.last().first().toBool(), false);
    Child<QPushButton>(&second, "ZavHotAreaBtn")->click();
    QCOMPARE(toggles.last().first().toBool(), true);
    TPdfZoomWidget::ResetRotation();
    // The toggle stands at true here; without the reset the next click would send false.
    TPdfSearchWidget::ResetHotAreaToggle();
    Child<QPushButton>(&second, "RotatePageBtn")->click();
    QCOMPARE(secondTurns.last().first().toInt(), 1);
    Child<QPushButton>(&second, "ZavHotAreaBtn")->click();
    QCOMPARE(toggles.last().first().toBool(), true);
}

void TestPdfToolBar::searchSendsText()
{
    auto* edit = Child<QLineEdit>(bar.get(), "SearchByKeyEdit");
    QSignalSpy searches(bar.get(), &TPDFPageControlWidget::sigSearchText);
    QTest::keyClicks(edit, QStringLiteral("target"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(searches.count(), 1);
    QCOMPARE(searches.last().first().toString(), QStringLiteral("target"));
    Child<QPushButton>(bar.get(), "SearchByKeyBtn")->click();
    QCOMPARE(searches.count(), 2);
    // An emptied field is still sent, as an empty text, which replaces "target" as the last
    // search.
    bar->SearchWidget()->Clear();
    Child<QPushButton>(bar.get(), "SearchByKeyBtn")->click();
    QCOMPARE(searches.last().first().toString(), QString());
}

// The moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestPdfToolBar)
#include "TestPdfToolBar.moc"
