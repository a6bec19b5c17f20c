/*
 * Tests the page selector through what a user sees: the row of page numbers and gaps, the Prev and
 * Next buttons and the field for typing a page. Row() turns the layout into one line of text and
 * Button() finds a button by its label, so the tests need no access to the widget's internals.
 * Open() sets the state from which most cases start, and a signal spy created after it counts only
 * later page changes. The selector is not shown in these tests, so visibility is asked relative to
 * it.
 */
#include "tests/widgets/TMarkingTranslator.h"
#include "widgets/TPageSelectWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {
// The visible page row as text: "[n]" marks the checked button; Prev, Next and Go are left out.
QString Row(TPageSelectWidget& selector)
{
    QStringList parts;
    QLayout* layout = selector.layout();
    // Walks the layout in item order, so the text has the same order as the row on screen.
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* widget = layout->itemAt(i)->widget();
        // Spacer items have no widget. isVisibleTo() is used because isVisible() would be false
        // for everything in a selector that is not shown.
        if (!widget || !widget->isVisibleTo(&selector))
            continue;
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            bool isNumber = false;
            // Only page buttons have a number as their text, which is how Prev, Next and Go drop
            // out.
            button->text().toInt(&isNumber);
            // The current page is known by its object name "Checked", not by the button's checked
            // state.
            if (isNumber)
                parts << (button->objectName() == QLatin1String("Checked")
                              ? QLatin1Char('[') + button->text() + QLatin1Char(']')
                              : button->text());
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Other labels, such as the one beside the input field, are skipped.
            if (label->text() == QLatin1String("..."))
                parts << label->text();
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Finds a visible button by its whole text, so "1" does not match "10", and gives null if there is
// none. Look buttons up again after a page change, as the redraw may put another number on them or
// hide them.
QPushButton* Button(TPageSelectWidget& selector, const QString& text)
{
    const QList<QPushButton*> buttons = selector.findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == text && button->isVisibleTo(&selector))
            return button;
    }
    return nullptr;
}

// The count comes first, because the selector ignores a current page outside 1 to the count.
void Open(TPageSelectWidget& selector, int pages, int current)
{
    selector.SetPageCount(pages);
    selector.SetCurrentPage(current);
}
}

class TestPageSelectWidget : public QObject
{
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void everyRowShowsItsGapsAndNothingElse();
    void pageCountLimits();
    void buttonsMoveThePage();
    void goFieldClampsAndLimitsInput_data();
    void goFieldClampsAndLimitsInput();
    void returnInTheFieldGoes();
    void textsAreTranslated();
};

// Up to 7 pages are all listed. Beyond that the row has one of three forms: the first six and the
// last page (20/3), the first page and the last six (20/18), or the current page with two
// neighbours on each side between both ends (20/10). For 9/5 the last six start at 9 - 5 = 4 and
// already hold page 5, so there is a single gap.
void TestPageSelectWidget::rows_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("previousEnabled");
    QTest::addColumn<bool>("nextEnabled");
    QTest::newRow("1/1") << 1 << 1 << "[1]" << false << false;
    QTest::newRow("2/2") << 2 << 2 << "1 [2]" << true << false;
    QTest::newRow("7/4") << 7 << 4 << "1 2 3 [4] 5 6 7" << true << true;
    QTest::newRow("7/6") << 7 << 6 << "1 2 3 4 5 [6] 7" << true << true;
    QTest::newRow("7/1") << 7 << 1 << "[1] 2 3 4 5 6 7" << false << true;
    // The smallest count with a gap; it replaces just page 7.
    QTest::newRow("8/1") << 8 << 1 << "[1] 2 3 4 5 6 ... 8" << false << true;
    QTest::newRow("9/5") << 9 << 5 << "1 ... 4 [5] 6 7 8 9" << true << true;
    QTest::newRow("20/3") << 20 << 3 << "1 2 [3] 4 5 6 ... 20" << true << true;
    QTest::newRow("20/10") << 20 << 10 << "1 ... 8 9 [10] 11 12 ... 20" << true << true;
    QTest::newRow("20/18") << 20 << 18 << "1 ... 15 16 17 [18] 19 20" << true << true;
    QTest::newRow("999/999") << 999 << 999 << "1 ... 994 995 996 997 998 [999]" << true << false;
}

void TestPageSelectWidget::rows()
{
    QFETCH(int, pages);
    QFETCH(int, current);
    QFETCH(QString, row);
    QFETCH(bool, previousEnabled);
    QFETCH(bool, nextEnabled);
    TPageSelectWidget selector;
    Open(selector, pages, current);
    QCOMPARE(selector.GetPageCount(), pages);
    QCOMPARE(selector.GetCurrentPage(), current);
    QCOMPARE(Row(selector), row);
    QCOMPARE(Button(selector, QStringLiteral("Prev"))->isEnabled(), previousEnabled);
    QCOMPARE(Button(selector, QStringLiteral("Next"))->isEnabled(), nextEnabled);
}

// Checks the rules of the row instead of fixed texts, for all 465 pairs of count and page up to
// 30. One selector serves them all, so what an earlier count leaves behind is tested too.
void TestPageSelectWidget::everyRowShowsItsGapsAndNothingElse()
{
    TPageSelectWidget selector;
    for (int pages = 1; pages <= 30; ++pages) {
        selector.SetPageCount(pages);
        for (int current = 1; current <= pages; ++current) {
            selector.SetCurrentPage(current);
            const QStringList parts = Row(selector).split(QLatin1Char(' '));
            const QString where = QStringLiteral("%1/%2: %3").arg(current).arg(pages).arg(Row(selector));
            // 0 means that no page number has been read yet.
            int previous = 0;
            int checked = 0;
            bool gapMarked = false;
            for (const QString& part : parts) {
                if (part == QLatin1String("...")) {
                    // Fails on two gaps in a row.
                    QVERIFY2(!gapMarked, qPrintable(where));
                    gapMarked = true;
                    continue;
                }
                const bool isChecked = part.startsWith(QLatin1Char('['));
                // Strips the brackets: "[10]" has four characters, so mid(1, 2) leaves "10".
                const int page = isChecked ? part.mid(1, part.size() - 2).toInt() : part.toInt();
                checked += isChecked ? 1 : 0;
                QVERIFY2(!isChecked || page == current, qPrintable(where));
                QVERIFY2(page > previous, qPrintable(where));
                // A gap must stand exactly where numbers are missing: after 1, a 3 needs "..."
                // before it and a 2 must not have it. The first number has no predecessor and is
                // exempt; the check after the loop covers it.
                QVERIFY2(gapMarked == (page > previous + 1) || previous == 0, qPrintable(where));
                gapMarked = false;
                previous = page;
            }
            QVERIFY2(parts.first() == QLatin1String("1") || parts.first() == QLatin1String("[1]"), qPrintable(where));
            QCOMPARE(checked, 1);
            QVERIFY2(previous == pages, qPrintable(where));
            // The longest form is first page, gap, five pages, gap, last page: nine parts.
            QVERIFY2(parts.size() <= 9, qPrintable(where));
        }
    }
}

void TestPageSelectWidget::pageCountLimits()
{
    TPageSelectWidget selector;
    Open(selector, 12, 9);
    QSignalSpy spy(&selector, &TPageSelectWidget::PageChanged);
    // None of these six calls may emit: 0 and 1000 are refused as counts, 12 is already set, 0 and
    // 13 are outside the pages, and 9 is already current.
    selector.SetPageCount(0);
    selector.SetPageCount(1000);
    selector.SetPageCount(12);
    selector.SetCurrentPage(0);
    selector.SetCurrentPage(13);
    selector.SetCurrentPage(9);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(selector.GetPageCount(), 12);

    // Page 9 no longer exists among 5, so the selector moves to the last page and announces it
    // once.
    selector.SetPageCount(5);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 5);
    QCOMPARE(selector.GetCurrentPage(), 5);
    // The current page stays, but the redraw still announces it.
    selector.SetPageCount(40);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 5);
    // The largest count accepted, one below the 1000 refused above.
    selector.SetPageCount(999);
    QCOMPARE(selector.GetPageCount(), 999);
}

void TestPageSelectWidget::buttonsMoveThePage()
{
    TPageSelectWidget selector;
    Open(selector, 20, 10);
    QSignalSpy spy(&selector, &TPageSelectWidget::PageChanged);
    // The order matters, as each step starts from the page before it: 10, 9, 11, 12, 1, 20, 19,
    // 20. A number can be clicked only while the row shows it; 11 is there because the row around
    // 9 reaches two pages further.
    const struct {
        const char* button;
        int expected;
    } steps[] = {{"Prev", 9}, {"11", 11}, {"Next", 12}, {"1", 1}, {"20", 20}, {"Prev", 19}, {"Next", 20}};
    for (const auto& step : steps) {
        QPushButton* button = Button(selector, QLatin1String(step.button));
        QVERIFY2(button, step.button);
        button->click();
        QCOMPARE(selector.GetCurrentPage(), step.expected);
        QCOMPARE(spy.count(), 1);
        // takeFirst() also empties the spy, so the count of 1 holds for each step alone.
        QCOMPARE(spy.takeFirst().at(0).toInt(), step.expected);
    }
    // The current page's button, and Next on the last page, change nothing.
    Button(selector, QStringLiteral("20"))->click();
    Button(selector, QStringLiteral("Next"))->click();
    // Sends real mouse events too, as click() takes a different path into the button.
    QTest::mouseClick(Button(selector, QStringLiteral("Next")), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    selector.SetCurrentPage(1);
    // Drops whatever the move to page 1 emitted, so that only the two clicks below are counted.
    spy.clear();
    Button(selector, QStringLiteral("1"))->click();
    Button(selector, QStringLiteral("Prev"))->click();
    QCOMPARE(spy.count(), 0);
}

// The selector has 20 pages. Typed numbers are brought into 1 to 20, so 0 becomes 1 and 500
// becomes 20. Of "1234" at most three digits stay, and 123 is still beyond the last page. From
// "-x3" only the 3 gets into the field.
void TestPageSelectWidget::goFieldClampsAndLimitsInput_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<int>("page");
    QTest::newRow("empty") << ""
                           << "1" << 1;
    QTest::newRow("zero") << "0"
                          << "1" << 1;
    QTest::newRow("beyond the count") << "500"
                                      << "20" << 20;
    QTest::newRow("four digits") << "1234"
                                 << "20" << 20;
    QTest::newRow("in range") << "7"
                              << "7" << 7;
    QTest::newRow("sign and letters") << "-x3"
                                      << "3" << 3;
}

void TestPageSelectWidget::goFieldClampsAndLimitsInput()
{
    QFETCH(QString, typed);
    QFETCH(QString, accepted);
    QFETCH(int, page);
    TPageSelectWidget selector;
    Open(selector, 20, 10);
    auto* field = selector.findChild<QLineEdit*>();
    QVERIFY(field);
    QCOMPARE(field->focusPolicy(), Qt::ClickFocus);
    // The keys are sent straight to the field, so it needs no click to gain focus first.
    QTest::keyClicks(field, typed);
    QVERIFY(field->text().size() <= 3);
    Button(selector, QStringLiteral("Go"))->click();
    // Go also writes the corrected page back, so the field and the current page agree.
    QCOMPARE(field->text(), accepted);
    QCOMPARE(selector.GetCurrentPage(), page);
}

void TestPageSelectWidget::returnInTheFieldGoes()
{
    TPageSelectWidget selector;
    Open(selector, 20, 10);
    QSignalSpy spy(&selector, &TPageSelectWidget::PageChanged);
    auto* field = selector.findChild<QLineEdit*>();
    QTest::keyClicks(field, QStringLiteral("15"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(selector.GetCurrentPage(), 15);
    // Return must act as a single Go; handling the key twice would show up as a second signal.
    QCOMPARE(spy.count(), 1);
}

void TestPageSelectWidget::textsAreTranslated()
{
    TMarkingTranslator translator("TPageSelectWidget");
    // Installed before the selector is built and removed right after, so the marked texts can only
    // come from its constructor. The translator puts brackets round what it translates, and an
    // untranslated "Prev" would not be found below.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    TPageSelectWidget selector;
    QCoreApplication::removeTranslator(&translator);
    QVERIFY(Button(selector, QStringLiteral("[Prev]")));
    QVERIFY(Button(selector, QStringLiteral("[Next]")));
    QVERIFY(Button(selector, QStringLiteral("[Go]")));
    QStringList labels;
    const QList<QLabel*> all = selector.findChildren<QLabel*>();
    for (QLabel* label : all)
        labels << label->text();
    QVERIFY(labels.contains(QStringLiteral("[Go to Page]")));
    // A label holding just a blank goes through translation as well.
    QVERIFY(labels.contains(QStringLiteral("[ ]")));
    QCOMPARE(selector.objectName(), QStringLiteral("PageSelectWidget"));
    QCOMPARE(selector.maximumHeight(), 20);
}

QTEST_MAIN(TestPageSelectWidget)
#include "TestPageSelectWidget.moc"
