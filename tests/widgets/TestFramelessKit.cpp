/*
 * Checks the frameless dialog, message box and main frame by what they show and answer: the border
 * or caption code of a point, the buttons on view, the result of a click and the maximised state.
 * Qt Test runs the private slots in declaration order and passes the rows of an x_data() table one
 * by one to x(), which reads them with QFETCH. Cases that depend on child positions or window
 * states first wait until the window is exposed. The helpers turn child widgets into points and
 * button names, so that rows can state their expectations as plain text.
 */
#include "tests/support/TMessageBoxWatchdog.h"
#include "widgets/BorderHit.h"
#include "widgets/TMainFrame.h"
#include "widgets/TMessageBox.h"
#include "widgets/TPdfDialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {
// A frame whose title area is the test's choice; it records the maximised hook.
class TTitleFrame : public TMainFrame
{
public:
    explicit TTitleFrame(bool title) : title(title) {}
    // Gives the same answer for any point, so where a test double-clicks does not matter; only the
    // constructor argument does.
    bool IsInTitleArea(int, int) override { return title; }
    // Appends instead of overwriting, so a test can compare the whole history of calls, including
    // their order and number.
    void OnWindowStateChanged(bool maximized) override { states << maximized; }

    bool title;
    QList<bool> states;
};

// Maps the child's centre into the dialog's own coordinates, the ones SystemHit is asked in. The
// child must exist, as the lookup result is used unchecked, and the dialog must already be laid
// out, or the point comes from a stale geometry.
QPoint CentreOf(QWidget* dialog, const char* child)
{
    auto* widget = dialog->findChild<QWidget*>(QLatin1String(child));
    return widget->mapTo(dialog, widget->rect().center());
}

// Lists the shown answer buttons from left to right as the user sees them. The box itself must be
// visible, because isVisible() is false for any child of a hidden window.
QStringList VisibleButtons(QWidget* box)
{
    QList<QPushButton*> shown;
    for (const char* name : {"YesButton", "OkButton", "NoButton", "CancelButton"}) {
        // All four buttons have to exist in the box even when a flag set hides them, since the
        // pointer is used without a check.
        auto* button = box->findChild<QPushButton*>(QLatin1String(name));
        if (button->isVisible())
            shown << button;
    }
    // Sorts by screen position, so the result tests the layout and not the order of the names
    // above. x() is relative to the parent, so the comparison relies on the buttons sharing one.
    std::sort(shown.begin(), shown.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    QStringList names;
    for (QPushButton* button : shown)
        names << button->objectName();
    return names;
}
} // namespace

class TestFramelessKit : public QObject
{
    Q_OBJECT
private slots:
    void borderHit_data();
    void borderHit();
    void dialogSystemHit_data();
    void dialogSystemHit();
    void dialogSystemHitOff();
    void titleButtons_data();
    void titleButtons();
    void maximiseButton();
    void boxButtonRows_data();
    void boxButtonRows();
    void staticBoxes_data();
    void staticBoxes();
    void frameTitleArea_data();
    void frameTitleArea();
    void frameStateHook();
};

// Points are for a window of 100 x 80, and the corner grip is twice the border. With border 5 the
// left band ends before x = 5, while the top band still includes y = 5; the right band starts at
// 100 - 5 = 95 and the bottom band at 80 - 5 = 75.
void TestFramelessKit::borderHit_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("hit");
    // Hits are streamed as int because QTest matches the type of a value against the type its
    // column was declared with.
    const int none = HitNone;
    QTest::newRow("left") << QPoint(2, 40) << 5 << int(HitLeft);
    QTest::newRow("5 from the left is inside") << QPoint(5, 40) << 5 << none;
    QTest::newRow("right at w - 5") << QPoint(95, 40) << 5 << int(HitRight);
    QTest::newRow("right on the edge") << QPoint(100, 40) << 5 << int(HitRight);
    QTest::newRow("w - 6 is inside") << QPoint(94, 40) << 5 << none;
    QTest::newRow("5 from the top is top") << QPoint(50, 5) << 5 << int(HitTop);
    QTest::newRow("bottom at h - 5") << QPoint(50, 75) << 5 << int(HitBottom);
    QTest::newRow("top left") << QPoint(2, 2) << 5 << int(HitTopLeft);
    QTest::newRow("top right") << QPoint(95, 0) << 5 << int(HitTopRight);
    // The corner takes in x = 5, although the same x halfway down the side counts as inside in the
    // second row.
    QTest::newRow("bottom left") << QPoint(5, 75) << 5 << int(HitBottomLeft);
    // Outside both 5-pixel bands (95 and 75) but within the grip of 10, which starts at 100 - 10 =
    // 90 and 80 - 10 = 70. The next row tests exactly that start.
    QTest::newRow("bottom right grip") << QPoint(92, 72) << 5 << int(HitBottomRight);
    QTest::newRow("grip reaches 10") << QPoint(90, 70) << 5 << int(HitBottomRight);
    QTest::newRow("inside") << QPoint(50, 40) << 5 << none;
    QTest::newRow("left of the window") << QPoint(-1, 40) << 5 << none;
    // The x that is inside for border 5 belongs to the left band for border 6, so the width passed
    // in decides.
    QTest::newRow("dialog band 6 left") << QPoint(5, 40) << 6 << int(HitLeft);
    // The grip doubles with the border: 100 - 12 = 88 and 80 - 12 = 68.
    QTest::newRow("dialog grip reaches 12") << QPoint(88, 68) << 6 << int(HitBottomRight);
    QTest::newRow("dialog band 6 bottom left") << QPoint(6, 74) << 6 << int(HitBottomLeft);
}

void TestFramelessKit::borderHit()
{
    QFETCH(QPoint, point);
    QFETCH(int, border);
    QFETCH(int, hit);
    QCOMPARE(BorderHit(point, QSize(100, 80), border, 2 * border), hit);
}

// Places are given by name and not as points, because the title and close button have no position
// until a dialog is laid out; dialogSystemHit() resolves the names.
void TestFramelessKit::dialogSystemHit_data()
{
    QTest::addColumn<bool>("adjustable");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("hit");
    for (const bool adjustable : {false, true}) {
        const QByteArray tag = adjustable ? "adjustable " : "fixed ";
        // Makes one row from two expectations and picks the one for the current pass. The tag,
        // such as "fixed left", is a temporary, which is fine because newRow copies it.
        auto row = [&](const char* where, int fixedHit, int adjustableHit) {
            QTest::newRow(QByteArray(tag).append(where).constData())
                << adjustable << QString::fromLatin1(where) << (adjustable ? adjustableHit : fixedHit);
        };
        row("caption", HitCaption, HitCaption);
        row("title", HitCaption, HitCaption);
        row("close button", HitNone, HitNone);
        // This spot lies in both the caption and the top band; resizing wins when the dialog is
        // adjustable.
        row("top band over the header", HitNone, HitTop);
        row("left", HitNone, HitLeft);
        row("bottom right", HitNone, HitBottomRight);
        row("centre", HitNone, HitNone);
    }
}

void TestFramelessKit::dialogSystemHit()
{
    QFETCH(bool, adjustable);
    QFETCH(QString, where);
    QFETCH(int, hit);
    TPdfDialog dialog;
    // The return value tells whether the dialog can now be resized: true for the default
    // constraint, false for the fixed size.
    QCOMPARE(dialog.SetSizeConstraint(adjustable ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize), adjustable);
    dialog.resize(500, 300);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Built only after exposure, since three of the entries read live geometry. The bottom right
    // point uses the dialog's real size, because a fixed-size layout may not accept 500 x 300. It
    // sits 11 pixels in from each edge: past a band of 6, yet within a grip of 12.
    const QMap<QString, QPoint> points{
        {QStringLiteral("caption"), QPoint(120, 25)},
        {QStringLiteral("title"), CentreOf(&dialog, "DialogTitle")},
        {QStringLiteral("close button"), CentreOf(&dialog, "DialogCloseButton")},
        {QStringLiteral("top band over the header"), QPoint(120, 3)},
        {QStringLiteral("left"), QPoint(2, 150)},
        {QStringLiteral("bottom right"), QPoint(dialog.width() - 11, dialog.height() - 11)},
        {QStringLiteral("centre"), QPoint(250, 150)}};
    // The name must match a key of the map exactly, as value() gives QPoint(0, 0) for an unknown
    // one.
    QCOMPARE(dialog.SystemHit(points.value(where)), hit);
}

// Maximised, or with the hit test off, the dialog leaves every press to itself.
void TestFramelessKit::dialogSystemHitOff()
{
    TPdfDialog dialog;
    dialog.SetSizeConstraint(QLayout::SetDefaultConstraint);
    dialog.resize(500, 300);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Shows that the point is a caption hit to begin with, so the HitNone answers below come from
    // the switch and not from the place.
    QCOMPARE(dialog.SystemHit(QPoint(120, 25)), int(HitCaption));
    dialog.SetHitTestEnabled(false);
    QCOMPARE(dialog.SystemHit(QPoint(120, 25)), int(HitNone));
    QCOMPARE(dialog.SystemHit(QPoint(2, 150)), int(HitNone));
    // Switched on again before maximising, so that only the window state can explain the next two
    // answers.
    dialog.SetHitTestEnabled(true);
    dialog.showMaximized();
    // The window system applies state changes asynchronously, hence the polling check.
    QTRY_VERIFY(dialog.isMaximized());
    QCOMPARE(dialog.SystemHit(QPoint(120, 25)), int(HitNone));
    QCOMPARE(dialog.SystemHit(QPoint(2, 150)), int(HitNone));
    // Back at normal size with the hit test still on, the same point is no caption any more once
    // the title bar is hidden.
    dialog.HideTitleBar();
    dialog.showNormal();
    QTRY_VERIFY(!dialog.isMaximized());
    QCOMPARE(dialog.SystemHit(QPoint(120, 25)), int(HitNone));
}

// 0x8000 shows the maximise button and 0x4000 the minimise button; 0xc000 is both bits together.
// The last row shows that the value is matched as a whole: one more bit, 0xc001, hides both
// buttons.
void TestFramelessKit::titleButtons_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("min");
    QTest::addColumn<bool>("max");
    QTest::newRow("both") << 0xc000 << true << true;
    QTest::newRow("maximise") << 0x8000 << false << true;
    QTest::newRow("minimise") << 0x4000 << true << false;
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("both and another hint") << 0xc001 << false << false;
}

void TestFramelessKit::titleButtons()
{
    QFETCH(int, flags);
    QFETCH(bool, min);
    QFETCH(bool, max);
    TPdfDialog dialog;
    // Starts with both buttons shown, so that a row expecting false proves that the second call
    // hides them.
    dialog.SetTitleButtons(0xc000);
    dialog.SetTitleButtons(flags);
    // The dialog is not shown here, so isVisible() would be false for its children in any case;
    // isHidden() tells whether a button was hidden explicitly.
    QCOMPARE(!dialog.findChild<QPushButton*>(QStringLiteral("DialogMinButton"))->isHidden(), min);
    QCOMPARE(!dialog.findChild<QPushButton*>(QStringLiteral("DialogMaxButton"))->isHidden(), max);
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("DialogCloseButton"))->isHidden());
}

void TestFramelessKit::maximiseButton()
{
    TPdfDialog dialog;
    dialog.SetTitleButtons(Qt::WindowMaximizeButtonHint);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* max = dialog.findChild<QPushButton*>(QStringLiteral("DialogMaxButton"));
    max->click();
    // The property and tool tip are compared at once, while the window state is polled: the click
    // handler must set them itself and not wait for the state change to arrive.
    QCOMPARE(max->property("Restore").toBool(), true);
    QCOMPARE(max->toolTip(), QStringLiteral("restore"));
    QTRY_VERIFY(dialog.isMaximized());
    max->click();
    QCOMPARE(max->property("Restore").toBool(), false);
    QCOMPARE(max->toolTip(), QStringLiteral("max"));
    QTRY_VERIFY(!dialog.isMaximized());
    dialog.findChild<QPushButton*>(QStringLiteral("DialogCloseButton"))->click();
    QVERIFY(!dialog.isVisible());
}

// The flags add up single button bits: 0x4000 yes, 0x400 OK, 0x10000 no and 0x400000 cancel, so
// 0x414400 is all four. lastResult is the bit of the rightmost button, the one the test clicks.
void TestFramelessKit::boxButtonRows_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QByteArray>("buttons");
    QTest::addColumn<int>("lastResult");
    QTest::newRow("0 is OK and Cancel") << 0 << QByteArray("OkButton,CancelButton") << 0x400000;
    QTest::newRow("question") << 0x414000 << QByteArray("YesButton,NoButton,CancelButton") << 0x400000;
    QTest::newRow("all four") << 0x414400 << QByteArray("YesButton,OkButton,NoButton,CancelButton") << 0x400000;
    QTest::newRow("yes and no") << 0x14000 << QByteArray("YesButton,NoButton") << 0x10000;
    QTest::newRow("OK") << 0x400 << QByteArray("OkButton") << 0x400;
}

void TestFramelessKit::boxButtonRows()
{
    QFETCH(int, flags);
    QFETCH(QByteArray, buttons);
    QFETCH(int, lastResult);
    TMessageBox box(flags, QStringLiteral("T"), QStringLiteral("Body"), QPixmap());
    // No show() call comes before this, so the constructor must open the box itself.
    QVERIFY(box.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(VisibleButtons(&box).join(QLatin1Char(',')), QString::fromLatin1(buttons));
    // -1 means that no answer has been given yet; the click below replaces it with the button's
    // bit.
    QCOMPARE(box.Result(), -1);
    QCOMPARE(box.findChild<QLabel*>(QStringLiteral("CentralText"))->text(), QStringLiteral("Body"));
    QCOMPARE(box.findChild<QWidget*>(QStringLiteral("MessageBoxWidget"))->size(), QSize(408, 188));
    // The names are listed from left to right, so the last one is the rightmost button.
    box.findChild<QPushButton*>(QString::fromLatin1(buttons.split(',').last()))->click();
    QCOMPARE(box.Result(), lastResult);
    QVERIFY(!box.isVisible());
}

void TestFramelessKit::staticBoxes_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("shownTitle");
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<int>("result");
    // With buttons at 0 the kind picks its own row: OK alone here, but yes, no and cancel for a
    // question.
    QTest::newRow("information") << QByteArray("Information") << QByteArray("") << 0 << QByteArray("OkButton")
                                 << QByteArray("Information") << QByteArray("OkButton") << 0x400;
    QTest::newRow("question") << QByteArray("Question") << QByteArray("") << 0 << QByteArray("NoButton")
                              << QByteArray("Question") << QByteArray("YesButton,NoButton,CancelButton") << 0x10000;
    QTest::newRow("warning with a title")
        << QByteArray("Warning") << QByteArray("Careful") << 0 << QByteArray("OkButton") << QByteArray("Careful")
        << QByteArray("OkButton") << 0x400;
    // Closing by the head bar reports 0x400000, the cancel value, even though the row has no
    // cancel button.
    QTest::newRow("error closed by its head bar")
        << QByteArray("Error") << QByteArray("") << 0 << QByteArray("DialogCloseButton") << QByteArray("Error")
        << QByteArray("OkButton") << 0x400000;
    QTest::newRow("critical with yes") << QByteArray("Critical") << QByteArray("") << 0x4000 << QByteArray("YesButton")
                                       << QByteArray("Critical") << QByteArray("YesButton") << 0x4000;
    QTest::newRow("abnormal") << QByteArray("Abnormal") << QByteArray("") << 0 << QByteArray("OkButton")
                              << QByteArray("Abnormal") << QByteArray("OkButton") << 0x400;
}

void TestFramelessKit::staticBoxes()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, title);
    QFETCH(int, buttons);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, shownTitle);
    QFETCH(QByteArray, row);
    QFETCH(int, result);
    using TBox = int (*)(QWidget*, const QString&, const QString&, int);
    // Lets a row choose the static function by name. The kind must be one of these keys, because
    // value() would give a null pointer for another and it is called directly.
    const QMap<QByteArray, TBox> kinds{{"Abnormal", &TMessageBox::Abnormal}, {"Critical", &TMessageBox::Critical},
                                       {"Error", &TMessageBox::Error},       {"Information", &TMessageBox::Information},
                                       {"Question", &TMessageBox::Question}, {"Warning", &TMessageBox::Warning}};
    // Has to exist before the box opens: the static call returns only with an answer, and the
    // watchdog is what gives it, by clicking the named button.
    TMessageBoxWatchdog watchdog(QString::fromLatin1(answer));
    QWidget parent;
    QCOMPARE(kinds.value(kind)(&parent, QString::fromLatin1(title), QStringLiteral("Text"), buttons), result);
    QCOMPARE(watchdog.Answered(), 1);
    QCOMPARE(watchdog.Titles(), QStringList{QString::fromLatin1(shownTitle)});
    QCOMPARE(watchdog.Texts(), QStringList{QStringLiteral("Text")});
    QCOMPARE(watchdog.ButtonRows(), QStringList{QString::fromLatin1(row)});
}

void TestFramelessKit::frameTitleArea_data()
{
    QTest::addColumn<bool>("title");
    QTest::newRow("no title area") << false;
    QTest::newRow("whole frame is title") << true;
}

// A double click toggles maximised only in the title area.
void TestFramelessKit::frameTitleArea()
{
    QFETCH(bool, title);
    TTitleFrame frame(title);
    frame.resize(300, 200);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // The middle of the 300 x 200 frame, well away from its edges.
    QTest::mouseDClick(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    QTRY_COMPARE(frame.isMaximized(), title);
    QTest::mouseDClick(&frame, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    QTRY_VERIFY(!frame.isMaximized());
}

// Follows the hook through maximise, minimise and restore. Minimising is expected to add no entry,
// so the history ends as true, false.
void TestFramelessKit::frameStateHook()
{
    TTitleFrame frame(false);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.showMaximized();
    QTRY_COMPARE(frame.states, QList<bool>{true});
    frame.showMinimized();
    QTRY_VERIFY(frame.isMinimized());
    frame.showNormal();
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // list.
    QTRY_COMPARE(frame.states, (QList<bool>{true, false}));
}

// The moc file included below is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestFramelessKit)
#include "TestFramelessKit.moc"
