// What a user sees is finished: no blank buttons and no text below 4.5:1 contrast, judged on grabs
// of the real widget trees, in every shot of the review programs and in dialogs shown over the
// menu bar.
#include "app/TAppFont.h"
#include "tests/ui/TLookRun.h"
#include "tools/rendersupport/TLookCheck.h"
#include "tools/rendersupport/TRenderSetUp.h"
#include "ui/TDeviceGoodsTableView.h"
#include "widgets/TMessageDialog.h"

#include <QApplication>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Handles pending events first, so that outstanding layout and style changes are in the picture.
// The check gets both the widget tree and its image, and an empty list means that it found nothing
// to report.
QStringList ProblemsOf(QWidget* top)
{
    QApplication::processEvents();
    return TLookCheck::Problems(top, top->grab().toImage());
}
} // namespace

class TestLook : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void contrastRatio();
    void windowsFontsShowTheCjkFace_data();
    void windowsFontsShowTheCjkFace();
    void judgesWidgets_data();
    void judgesWidgets();
    void deviceTableColumnsFit_data();
    void deviceTableColumnsFit();
    void dialogOverMenuBarKeepsItsLook_data();
    void dialogOverMenuBarKeepsItsLook();
    void reviewPrograms_data();
    void reviewPrograms();
};

void TestLook::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves. The skin's
    // images, such as the arrow in judgesWidgets_data(), are looked up under ":/skin", so this
    // runs before any widget is made.
    Q_INIT_RESOURCE(tavelo_ui);
    TRenderSetUp::SetUp(*qApp);
}

void TestLook::contrastRatio()
{
    // Black on white is the largest possible ratio, 21:1; rounding absorbs the floating-point
    // remainder. Two equal colours give the smallest, 1:1.
    QCOMPARE(qRound(TLookCheck::ContrastRatio(qRgb(0, 0, 0), qRgb(255, 255, 255))), 21);
    QCOMPARE(TLookCheck::ContrastRatio(qRgb(90, 90, 90), qRgb(90, 90, 90)), 1.0);
    // White on the old menu blue is just under the limit; the skin's blue is above it.
    QVERIFY(TLookCheck::ContrastRatio(qRgb(255, 255, 255), qRgb(0x2b, 0x7d, 0xe9)) < TLookCheck::kMinimumContrast);
    // By the WCAG formula white on this blue comes to about 4.9:1, and on the blue above to about
    // 4.0:1, so the two checks enclose the limit of 4.5 from both sides.
    QVERIFY(TLookCheck::ContrastRatio(qRgb(255, 255, 255), qRgb(0x1f, 0x6f, 0xd6)) > TLookCheck::kMinimumContrast);
}

void TestLook::windowsFontsShowTheCjkFace_data()
{
    QTest::addColumn<QString>("family");
    // The rows follow the program's own list, so a family added there is tested without a change
    // here.
    for (const QString& family : TAppFont::WindowsFamilies())
        QTest::newRow(qPrintable(family)) << family;
}

// Debian's CJK face (scripts/install-deps.sh) draws every Windows family the program names, and the
// font box of the text viewer shows it for them.
void TestLook::windowsFontsShowTheCjkFace()
{
    QFETCH(QString, family);
    // QFontInfo names the face that was really matched, whereas QFont::family() would just return
    // the requested name.
    const QString drawn = QFontInfo(QFont(family)).family();
    QVERIFY2(TAppFont::StandIns().contains(drawn), qPrintable(drawn));
    // InstalledFace() has to agree with what Qt draws. A family that is installed must come back
    // unchanged, which the next line checks with DejaVu Sans; that font therefore has to be
    // present on the test machine.
    QCOMPARE(TAppFont::InstalledFace(family), drawn);
    QCOMPARE(TAppFont::InstalledFace(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
}

// Each row is one widget with its style sheet, and "faulty" says whether the check must object.
// Rows come in near pairs that differ in the deciding point, so both missed faults and false
// alarms are caught.
void TestLook::judgesWidgets_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("faulty");
    // The border and background are visible but there is nothing inside, which is how a button
    // looks when its text or icon is missing.
    const QString blank = QStringLiteral("QPushButton { border: 1px solid #d0d0d0; background: #ffffff; }");
    QTest::newRow("blank button") << "button"
                                  << "" << blank << true << true;
    // The button has no text either, but its style sheet draws an image, so it must not count as
    // blank.
    QTest::newRow("button with a style image")
        << "button"
        << ""
        << "QPushButton { border: none; background: #ffffff; image: url(:/skin/images/arrow_left.svg); }" << true
        << false;
    QTest::newRow("readable button") << "button"
                                     << "yes"
                                     << "QPushButton { color: #1f6fd6; background: #ffffff; }" << true << false;
    // White on #f4f5f7 has a ratio of about 1.1:1: the text is there but can hardly be seen.
    QTest::newRow("white button on near white")
        << "button"
        << "yes"
        << "QPushButton { color: #ffffff; background: #f4f5f7; border: none; }" << true << true;
    QTest::newRow("dark label") << "label"
                                << "Sure to delete?"
                                << "QLabel { color: #333333; }" << true << false;
    // #b0b0b0 on the white page gives about 2.2:1, far below the limit.
    QTest::newRow("grey label") << "label"
                                << "Sure to delete?"
                                << "QLabel { color: #b0b0b0; }" << true << true;
    QTest::newRow("white label on the old blue") << "label"
                                                 << "Downloaded"
                                                 << "QLabel { color: #ffffff; background: #2b7de9; }" << true << true;
    // Same text and colours as the grey label above, which is faulty. Only the disabled state
    // differs, and it exempts the label from the contrast limit.
    QTest::newRow("disabled grey label") << "label"
                                         << "Sure to delete?"
                                         << "QLabel { color: #b0b0b0; }" << false << false;
}

void TestLook::judgesWidgets()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, sheet);
    QFETCH(bool, enabled);
    QFETCH(bool, faulty);
    QWidget page;
    // The id selector confines the white background to the page, while the row's rules are
    // inherited by the widget placed on it. The object name set below must match "#Page", or the
    // background rule applies to nothing.
    page.setStyleSheet(QStringLiteral("QWidget#Page { background: #ffffff; } ") + sheet);
    page.setObjectName(QStringLiteral("Page"));
    // Makes the page paint the background from its style sheet, so labels without a background of
    // their own are judged against white.
    page.setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(&page);
    QWidget* shown = nullptr;
    if (kind == QLatin1String("button")) {
        auto* button = new QPushButton(text, &page);
        button->setFixedSize(80, 30);
        shown = button;
    } else {
        shown = new QLabel(text, &page);
    }
    shown->setEnabled(enabled);
    layout->addWidget(shown);
    page.resize(200, 80);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QStringList problems = ProblemsOf(&page);
    // Passes when exactly one of the two holds: no problems, or a fault expected. If an expected
    // fault goes unnoticed, the list is empty and so is the failure message.
    QVERIFY2(problems.isEmpty() != faulty, qPrintable(problems.join(QLatin1Char('\n'))));
}

void TestLook::deviceTableColumnsFit_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("time");
    QTest::newRow("short texts keep the given widths") << "1"
                                                       << "12M"
                                                       << "2026/11/10";
    QTest::newRow("long texts widen their columns") << "1.12.3 (2026 edition)"
                                                    << "1023.75M"
                                                    << "2026/11/10 10:30:59";
}

// The fixed columns keep their widths as minimums and grow to show header and texts unelided.
void TestLook::deviceTableColumnsFit()
{
    QFETCH(QString, edition);
    QFETCH(QString, size);
    QFETCH(QString, time);
    TDeviceGoodsTableView view;
    view.resize(940, 500);
    view.show();
    TGoodsItemInfo item;
    item.name = QStringLiteral("English for Kids, Book 1");
    item.zavType = 1;
    item.shopName = QStringLiteral("Little Owl Books");
    item.versionText = edition;
    item.sizeText = size;
    item.timeText = time;
    view.ShowItems({item});
    // Lets the view finish any layout still pending before the widths are read.
    QApplication::processEvents();
    QTableWidget* table = view.Table();
    // Indexed by column number. The zeros for columns 0 and 2 are fillers, since the loop looks
    // only at the fixed columns 1, 3, 4 and 5.
    const int minimums[] = {0, 80, 0, 60, 85, 135};
    for (int column : {1, 3, 4, 5}) {
        const int width = table->columnWidth(column);
        QVERIFY(width >= minimums[column]);
        // Header and cells are measured with their own font metrics, because their fonts may
        // differ.
        const int header = table->horizontalHeader()->fontMetrics().horizontalAdvance(
            table->horizontalHeaderItem(column)->text());
        const int text = table->fontMetrics().horizontalAdvance(table->item(0, column)->text());
        // The wider of header and cell text must fit with 8 pixels to spare. If they measure 40
        // and 70 in column 3, the width must be at least 78, although its minimum is only 60.
        QVERIFY2(width >= qMax(header, text) + 8, qPrintable(QStringLiteral("column %1: %2").arg(column).arg(width)));
    }
}

void TestLook::dialogOverMenuBarKeepsItsLook_data()
{
    QTest::addColumn<int>("buttons");
    // The buttons are combined as flags and cast to int to match the column type. The rows differ
    // in which buttons, and so which button styles, appear together.
    QTest::newRow("firmware question: close, yes, no")
        << int(TMessageDialog::ButtonClose | TMessageDialog::ButtonYes | TMessageDialog::ButtonNo);
    QTest::newRow("delete question: close, ok, cancel")
        << int(TMessageDialog::ButtonClose | TMessageDialog::ButtonOk | TMessageDialog::ButtonCancel);
    QTest::newRow("prompt: ok") << int(TMessageDialog::ButtonOk);
}

// The menu bar's rules (white borderless buttons) match every button under it, a dialog's too.
void TestLook::dialogOverMenuBarKeepsItsLook()
{
    QFETCH(int, buttons);
    QWidget bar;
    // The menu bar's style rules are tied to this object name. Without it the plain widget would
    // not pass them on, and the test would prove nothing.
    bar.setObjectName(QStringLiteral("MenuWidget"));
    bar.resize(900, 60);
    bar.show();
    // Having the bar as its parent is what exposes the dialog to the bar's rules and font, since
    // Qt style sheets cascade to child widgets, windows included.
    TMessageDialog dialog(QStringLiteral("Reading pen firmware exist new version, whether to download upgrade?"),
                          QStringLiteral("Firmware upgrade tips"), &bar, buttons);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList problems = ProblemsOf(&dialog);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // Nor does the bar's larger font reach the dialog's buttons.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        // Buttons without text have no font size that matters. For the rest pixelSize() must be
        // exactly 14; it returns -1 for a font sized in points, which would fail here as well.
        if (!button->text().isEmpty())
            QCOMPARE(button->font().pixelSize(), 14);
    }
}

// The rows hold the names of variables, not paths; RunLookChecked() is given the name and runs the
// check for it.
void TestLook::reviewPrograms_data()
{
    QTest::addColumn<QString>("variable");
    QTest::newRow("main window") << "TAVELO_RENDER_MAIN_WINDOW";
    QTest::newRow("menu bar and login") << "TAVELO_RENDER_MENU_LOGIN";
    QTest::newRow("device and settings pages") << "TAVELO_RENDER_DEVICE_SETTINGS";
    QTest::newRow("downloads and feedback pages") << "TAVELO_RENDER_DOWNLOADS_FEEDBACK";
    QTest::newRow("player page") << "TAVELO_RENDER_PLAYER_PAGE";
    QTest::newRow("PDF reader") << "TAVELO_RENDER_PDF_READER";
    QTest::newRow("text viewer") << "TAVELO_RENDER_TEXT_VIEWER";
    QTest::newRow("image viewer") << "TAVELO_RENDER_IMAGE_VIEWER";
}

// Each review program checks every shot it writes when TAVELO_LOOK_CHECK is set.
void TestLook::reviewPrograms()
{
    QFETCH(QString, variable);
    // The outcome comes back as text: empty means the run passed, and anything else becomes the
    // failure message.
    const QString problems = RunLookChecked(variable);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_MAIN(TestLook)
#include "TestLook.moc"
