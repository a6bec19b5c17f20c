// The text viewer's view, tool bar, search and window in a real widget tree (offscreen), styled
// by the real pack; message boxes are answered by their "OkButton".
#include "player/TColorPicker.h"
#include "player/TColorPickerPopup.h"
#include "player/TTextControl.h"
#include "player/TTextDialog.h"
#include "player/TTextMessageBox.h"
#include "player/TTextViewUI.h"
#include "player/TTextViewerMainWindow.h"
#include "player/TextEncoding.h"
#include "tests/support/TMessageBoxWatchdog.h"
#include "widgets/TPlainTextEdit.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

namespace {

// Lines "line N" with CR LF endings, some CJK, about the given size in bytes.
QByteArray NumberedText(int bytes)
{
    // Room for all of it first: each += of a concatenation reserves only its own new size, and
    // AddressSanitizer's realloc copies the whole text every time.
    QByteArray text;
    // The loop can overshoot by less than one line, which is 19 bytes plus the digits of its
    // number; the spare 64 bytes absorb that.
    text.reserve(bytes + 64);
    for (int line = 1; text.size() < bytes; ++line)
        text += "line " + QByteArray::number(line) + " \xE4\xB8\xAD\xE6\x96\x87 text\r\n";
    // The last line has no break after it, so it is also the last block of the document, which the
    // scrolling and search tests look for.
    return text + "the last line";
}

// Returns the full path. The file is flushed and closed when the QFile goes out of scope, before a
// caller can open it.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// What one setPlainText of the whole makes of a text.
QString AsOneSetPlainText(const QString& text)
{
    // QPlainTextEdit turns CR LF, lone CR and U+2029 into its own block ends and gives them back
    // as "\n". Decoded text therefore cannot be compared directly with what a viewer shows.
    QPlainTextEdit reference;
    reference.setPlainText(text);
    return reference.toPlainText();
}

// Imitates a drag from outside with two synchronous events. The mime data stays on the stack
// because the events only point to it.
void Drop(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter must come first: QApplication passes a drop on to the widget that accepted the
    // enter.
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// Counts the keys that reach it past its child.
class TKeyRecorder : public QWidget
{
public:
    QList<int> keys;

protected:
    // Does not call the base class, so the event stays accepted and goes no further up.
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

} // namespace

// The slots share a temporary directory and two environment variables set in initTestCase, the
// program directory and the locale. A slot that changes either one has to put it back for those
// that follow.
class TestTextViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaults();
    void search_data();
    void search();
    void findNextWraps();
    void searchKeys();
    void escapeStaysInTheView();
    void drops();
    void pagedOpen();
    void midLoad();
    void fontSizeAndColours();
    void settingsSurvive();
    void stylePacks();
    void cutText();
    void hostileTexts_data();
    void hostileTexts();
    void dialogForwardsAndTab();
    void frameHits_data();
    void frameHits();
    void dialogHits();
    void messageBoxButtons_data();
    void messageBoxButtons();

private:
    // Deletes the directory and its files when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_programDir;
};

// Builds a program directory that holds nothing but the text viewer's pack. The variables must be
// set before the first viewer is created, and TAVELO_BIN_DIR must already name the build's output.
void TestTextViewer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_programDir = m_dir.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(m_programDir + QStringLiteral("/resources/ui")));
    QVERIFY(QFile::copy(qEnvironmentVariable("TAVELO_BIN_DIR") + QStringLiteral("/resources/ui/textview.rcc"),
                        m_programDir + QStringLiteral("/resources/ui/textview.rcc")));
    qputenv("TAVELO_TEST_PROGRAM_DIR", m_programDir.toUtf8());
    // Fixes index 0 to a Chinese code page whatever the machine's own locale is.
    qputenv("LC_ALL", "zh_CN.UTF-8");
}

void TestTextViewer::defaults()
{
    TTextViewUI view;
    const QString sheet = view.Editor()->styleSheet();
    // Each part includes its closing semicolon, so a longer value cannot match by its beginning.
    // "color: #000000; " could also occur inside "background-color", but the background is white
    // here.
    for (const char* part : {"font-size: 16px; ", "color: #000000; ", "background-color: #ffffff; ",
                             "font-weight: normal; ", "font-style: normal; ", "text-decoration: none; "})
        QVERIFY2(sheet.contains(QLatin1String(part)), part);
    QVERIFY(sheet.contains(QString::fromUtf8("font-family: '微软雅黑'; ")));
    QCOMPARE(view.FontSizeBox()->count(), 33);
    QCOMPARE(view.FontSizeBox()->currentIndex(), 9);
    QCOMPARE(view.FontSizeBox()->itemData(32).toInt(), 72);
    QCOMPARE(view.EncodingBox()->count(), 7);
    // A position in this box is the same number that DecodeText takes as its index.
    QCOMPARE(view.EncodingBox()->itemText(6), QStringLiteral("UTF-16 Big Endian BOM"));
    QVERIFY(view.Editor()->isReadOnly());
    QVERIFY(view.acceptDrops());
}

// selectionStart is the offset of the first match, or -1 where no match is expected. In "x ab"
// repeated, the first "ab" starts at 2.
void TestTextViewer::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("highlights");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("selectionStart");
    QTest::newRow("exactly 100") << QStringLiteral("x ab").repeated(100) << "ab" << 100 << 0 << 2;
    // One match above the limit: the highlights stop at 100 and the box appears, whereas exactly
    // 100 matches bring no box.
    QTest::newRow("101: 100 and the box") << QStringLiteral("x ab").repeated(101) << "ab" << 100 << 1 << 2;
    QTest::newRow("any case") << QStringLiteral("one Two TWO two") << "two" << 3 << 0 << 4;
    QTest::newRow("empty text") << QStringLiteral("abc") << "" << 0 << 0 << -1;
    QTest::newRow("not found") << QStringLiteral("abc") << "zz" << 0 << 0 << -1;
}

void TestTextViewer::search()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(int, highlights);
    QFETCH(int, boxes);
    QFETCH(int, selectionStart);
    // Must exist before the search, since the message box is modal and would otherwise hold the
    // test until somebody pressed OK.
    TMessageBoxWatchdog watchdog;
    TTextViewUI view;
    view.show();
    view.OnShowText(text);
    // In the rows with "abc" this finds a match, so their expected zero proves that an empty or
    // unsuccessful search removes old highlights.
    view.SearchField()->setText(QStringLiteral("c"));
    view.OnSearchText(); // earlier highlights, which a later search replaces
    view.SearchField()->setText(needle);
    view.OnSearchText();
    QCOMPARE(view.Editor()->extraSelections().size(), highlights);
    QCOMPARE(watchdog.Answered(), boxes);
    if (boxes)
        QCOMPARE(watchdog.Texts().first(), QStringLiteral("At most display 100 found records!"));
    // An empty needle is exempt below because it may leave the earlier selection of "c" in place.
    if (selectionStart >= 0)
        QCOMPARE(view.Editor()->textCursor().selectionStart(), selectionStart);
    else
        QVERIFY(!view.Editor()->textCursor().hasSelection() || needle.isEmpty());
}

void TestTextViewer::findNextWraps()
{
    TTextViewUI view;
    view.OnShowText(QStringLiteral("ab ab ab"));
    view.SearchField()->setText(QStringLiteral("AB"));
    QList<int> starts;
    for (int i = 0; i < 4; ++i) {
        view.OnSearchText();
        starts << view.Editor()->textCursor().selectionStart();
    }
    // The capital needle finds the small letters at 0, 3 and 6, and the fourth search starts again
    // from the top.
    QCOMPARE(starts, QList<int>({0, 3, 6, 0}));
    // "aa": the cursor first moves past the selected match, which the second does not end after.
    view.OnShowText(QStringLiteral("aa"));
    view.OnEncodeTypeChange(1);
    view.SearchField()->setText(QStringLiteral("a"));
    view.OnSearchText();
    QCOMPARE(view.Editor()->textCursor().selectionStart(), 0);
    view.OnSearchText();
    QCOMPARE(view.Editor()->textCursor().selectionStart(), 0);
}

void TestTextViewer::searchKeys()
{
    TTextViewerMainWindow window;
    window.resize(800, 600);
    window.show();
    // Focus and key events need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.OpenData(QByteArray("find me\nand find me again"));
    TTextViewUI* view = window.View();
    view->SearchField()->setFocus();
    QTest::keyClicks(view->SearchField(), QStringLiteral("find"));
    QTest::keyClick(view->SearchField(), Qt::Key_Return);
    QCOMPARE(view->Editor()->extraSelections().size(), 2);
    // Waits, because the focus may reach the editor only after the event loop has run.
    QTRY_VERIFY(view->Editor()->hasFocus());
    QCOMPARE(view->Editor()->textCursor().selectionStart(), 0);
    QTest::keyClick(view->Editor(), Qt::Key_Return);
    // "find me" and its line feed fill offsets 0 to 7 and "and " fills 8 to 11, so the second
    // match starts at 12.
    QCOMPARE(view->Editor()->textCursor().selectionStart(), 12);
    // Keypad Enter: the window's search action.
    QVERIFY(window.actions().contains(window.SearchAction()));
    // The second match is selected by now, so this search wraps to offset 0.
    QTest::keyClick(view->Editor(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(view->Editor()->textCursor().selectionStart(), 0);
}

void TestTextViewer::escapeStaysInTheView()
{
    TKeyRecorder page;
    // The view is a child of the recorder, so a key it does not accept travels up to page. F5
    // arrives there and proves the route works; Escape must not.
    auto* view = new TTextViewUI(&page);
    page.show();
    QTest::keyClick(view, Qt::Key_Escape);
    QTest::keyClick(view, Qt::Key_F5);
    QCOMPARE(page.keys, QList<int>({Qt::Key_F5}));
}

void TestTextViewer::drops()
{
    TTextViewUI view;
    QSignalSpy opened(&view, &TTextViewUI::sigDragFileEnter);
    // The capital suffix checks that file types are recognised in any letter case.
    const QString text = WriteFile(m_dir, QStringLiteral("note.TXT"), "text");
    const QString iso = WriteFile(m_dir, QStringLiteral("disk.iso"), "iso");
    // QtTest fails the slot if this message never comes, so the rejection of the iso file must be
    // logged.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("not an office document")));
    Drop(&view, {QUrl::fromLocalFile(iso)});
    Drop(&view, {QUrl::fromLocalFile(text), QUrl::fromLocalFile(text)});
    Drop(&view, {QUrl::fromLocalFile(m_dir.path())});
    Drop(&view, {QUrl(QStringLiteral("http://127.0.0.1/a.txt"))});
    // None of the four may open anything: an unknown type, two files at once, a directory and a
    // web address.
    QCOMPARE(opened.size(), 0);
    Drop(&view, {QUrl::fromLocalFile(text)});
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().at(0).toString(), text);
    // The signal carries the full path first and the bare file name second.
    QCOMPARE(opened.first().at(1).toString(), QStringLiteral("note.TXT"));
}

void TestTextViewer::pagedOpen()
{
    // Five million bytes are too much for the first page, so loading is still under way when
    // OpenText returns.
    const QByteArray bytes = NumberedText(5 * 1000 * 1000);
    const QString path = WriteFile(m_dir, QStringLiteral("big.txt"), bytes);
    TTextViewerMainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(window.OpenText(path));
    TPlainTextEdit* editor = window.View()->Editor();
    QVERIFY(window.Control()->IsLoading());
    // The first page must be visible at once, before the event loop has loaded the others.
    QVERIFY(editor->document()->firstBlock().text().startsWith(QStringLiteral("line 1 ")));
    // The remaining pages arrive through the event loop, which this wait keeps running.
    QTRY_VERIFY_WITH_TIMEOUT(!window.Control()->IsLoading(), 30000);
    // Index 1 is expected since the first line already contains Chinese characters in valid UTF-8.
    QCOMPARE(editor->toPlainText(), AsOneSetPlainText(DecodeText(bytes, 1)));
    QCOMPARE(window.View()->EncodingBox()->currentIndex(), 1);
    editor->setFocus();
    const int before = editor->verticalScrollBar()->value();
    QTest::keyClick(editor, Qt::Key_PageDown);
    // The scroll bar of a QPlainTextEdit counts lines, not pixels, so Page Down has to move by
    // more than ten lines.
    const int screen = editor->verticalScrollBar()->value() - before;
    QVERIFY(screen > 10);
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(editor->verticalScrollBar()->value(), editor->verticalScrollBar()->maximum());
    // Asks which text lies five pixels above the lower edge. The scroll bar could stand at its
    // maximum while the last line was still out of sight.
    const QTextCursor bottom = editor->cursorForPosition(QPoint(5, editor->viewport()->height() - 5));
    QCOMPARE(bottom.block().text(), QStringLiteral("the last line"));
}

void TestTextViewer::midLoad()
{
    const QByteArray bytes = NumberedText(2 * 1000 * 1000);
    TTextViewerMainWindow window(nullptr, 64 * 1024);
    window.show();
    TPlainTextEdit* editor = window.View()->Editor();
    // A re-decode mid-load gives the new decode.
    window.OpenData(bytes);
    QVERIFY(window.Control()->IsLoading());
    // Changing the encoding must abandon the pages still to come. A single one of them added
    // afterwards would spoil the comparison.
    window.View()->EncodingBox()->setCurrentIndex(2);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Control()->IsLoading(), 30000);
    QCOMPARE(editor->toPlainText(), AsOneSetPlainText(DecodeText(bytes, 2)));
    // A new open mid-load shows only itself.
    window.OpenData(bytes);
    QVERIFY(window.Control()->IsLoading());
    window.OpenData(QByteArray("short\r\ntext"));
    QTRY_VERIFY(!window.Control()->IsLoading());
    // Gives a leftover step of the first load time to run; if it still appended text, the next
    // check would see it.
    QTest::qWait(20);
    QCOMPARE(editor->toPlainText(), QStringLiteral("short\ntext"));
    // A search mid-load finds the last line.
    window.OpenData(bytes);
    QVERIFY(window.Control()->IsLoading());
    window.View()->SearchField()->setText(QStringLiteral("the last line"));
    // The match is in the very last line, so the search must load the rest itself before looking.
    // That is why loading has ended as soon as the call returns.
    window.View()->OnSearchText();
    QVERIFY(!window.Control()->IsLoading());
    QCOMPARE(editor->textCursor().selectedText(), QStringLiteral("the last line"));
    QCOMPARE(editor->toPlainText(), AsOneSetPlainText(DecodeText(bytes, 1)));
}

void TestTextViewer::fontSizeAndColours()
{
    TTextViewerMainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.OpenData(QByteArray("one\ntwo\nthree"));
    TTextViewUI* view = window.View();
    const int lineBefore = view->Editor()->cursorRect().height();
    // Entry 32 is 72 pixels against the default of 16, a factor of 4.5, so asking for more than
    // twice the height leaves room for font metrics.
    view->FontSizeBox()->setCurrentIndex(32);
    QVERIFY(view->Editor()->styleSheet().contains(QStringLiteral("font-size: 72px;")));
    QTRY_VERIFY(view->Editor()->cursorRect().height() > 2 * lineBefore);
    // The real pop-up, clicked on its last standard cell and on row 0, column 4.
    const QList<QPair<TColorPicker*, QPoint>> clicks = {{view->TextColorButton(), QPoint(196, 179)},
                                                        {view->BackgroundButton(), QPoint(96, 36)}};
    for (const auto& click : clicks) {
        // Queued before the button is pressed because that press returns only after the pop-up has
        // closed. The pair is captured by value, so the timer holds its own copy.
        QTimer::singleShot(50, click.first, [click] {
            QTest::mouseClick(click.first->Popup(), Qt::LeftButton, Qt::NoModifier, click.second);
        });
        QTest::mouseClick(click.first, Qt::LeftButton);
        // Picking a cell must also close the pop-up.
        QVERIFY(!click.first->Popup()->isVisible());
    }
    const QString sheet = view->Editor()->styleSheet();
    // Text and background get different colours, so this part cannot be matched inside
    // "background-color".
    QVERIFY2(sheet.contains(QStringLiteral("color: #7030a0; ")), qPrintable(sheet));
    QVERIFY(sheet.contains(QStringLiteral("background-color: #4f81bd; ")));
    QTRY_VERIFY(view->TextColorButton()->ColorLabel()->styleSheet().contains(QStringLiteral("#7030a0")));
    QTRY_VERIFY(view->BackgroundButton()->ColorLabel()->styleSheet().contains(QStringLiteral("#4f81bd")));
    // The popup opens below the button.
    const QPoint corner = view->TextColorButton()->mapToGlobal(QPoint(0, view->TextColorButton()->height()));
    // Allows four pixels in x and y together for the pop-up's placement.
    QVERIFY((view->TextColorButton()->Popup()->pos() - corner).manhattanLength() <= 4);
}

void TestTextViewer::settingsSurvive()
{
    TTextViewerMainWindow window;
    window.show();
    TTextViewUI* view = window.View();
    view->FontSizeBox()->setCurrentIndex(27);
    // The last family is chosen by count because the installed fonts differ between machines.
    view->FontFamilyBox()->setCurrentIndex(view->FontFamilyBox()->count() - 1);
    // Recorded after both changes; opening, decoding again and reopening a hidden window must all
    // leave it as it is.
    const QString sheet = view->Editor()->styleSheet();
    window.OpenData(QByteArray("first"));
    window.OpenData(QByteArray("second"));
    view->EncodingBox()->setCurrentIndex(3);
    window.hide();
    window.OpenData(QByteArray("third"));
    QCOMPARE(view->Editor()->styleSheet(), sheet);
    QVERIFY(sheet.contains(QStringLiteral("font-size: 26px;")));
    // The settings belong to one window, so a new one starts from 16 pixels again.
    TTextViewerMainWindow fresh;
    QVERIFY(fresh.View()->Editor()->styleSheet().contains(QStringLiteral("font-size: 16px;")));
}

void TestTextViewer::stylePacks()
{
    TTextViewerMainWindow styled;
    QVERIFY(styled.styleSheet().contains(QStringLiteral("TTextViewerMainWindow#TMainWindow")));
    QVERIFY(styled.styleSheet().contains(QString::fromUtf8("微软雅黑")));
    // The path exists only if the pack has been registered with Qt's resource system.
    QVERIFY(QFile::exists(QStringLiteral(":/TextView/ui/textview/images/search.svg")));
    qputenv("TAVELO_TEST_PROGRAM_DIR", QByteArray(TAVELO_SKIN_DIR "/nolist"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("qss_file_list.ini is missing")));
    TTextViewerMainWindow unstyled;
    // Restored before the comparison: a failing QCOMPARE leaves the slot at once, and later slots
    // would then run without a style.
    qputenv("TAVELO_TEST_PROGRAM_DIR", m_programDir.toUtf8());
    QCOMPARE(unstyled.styleSheet(), QString());
}

void TestTextViewer::cutText()
{
    TMessageBoxWatchdog watchdog;
    // The last argument limits the text to 1000 bytes, so the message about a cut text can be
    // tested with a small one. The wording of the message does not follow that limit.
    TTextViewerMainWindow window(nullptr, 64, 1000);
    window.show();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("only the first 1000")));
    window.OpenData(NumberedText(5000));
    QTRY_VERIFY(!window.Control()->IsLoading());
    // The box is awaited separately because it may open only after loading has ended.
    QTRY_COMPARE(watchdog.Answered(), 1);
    QCOMPARE(watchdog.Texts().first(), QStringLiteral("The text is larger than 64 MB; only its beginning is shown."));
    QCOMPARE(watchdog.Titles().first(), QStringLiteral("prompt"));
    QCOMPARE(window.Control()->Data().size(), 1000);
    // Decoding the kept 1000 bytes again must not repeat the message; the wait gives a queued box
    // time to show itself.
    window.View()->EncodingBox()->setCurrentIndex(0);
    QTest::qWait(50);
    QCOMPARE(watchdog.Answered(), 1);
    // 900 bytes are within the limit, so the count stays at one.
    window.OpenData(QByteArray(900, 'a'));
    QTest::qWait(50);
    QCOMPARE(watchdog.Answered(), 1);
}

// Runs the same hostile bytes through each encoding. The last column is true where the bytes are
// known to be invalid, so that a replacement character must be visible.
void TestTextViewer::hostileTexts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("replaced");
    QByteArray random(1 << 20, Qt::Uninitialized);
    // A fixed seed makes the random row identical in each run.
    QRandomGenerator generator(36);
    generator.fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Bytes that are invalid under each index, which must show U+FFFD.
    const char* const crafted[] = {"41ff42", "41ff42",       "00d84100",    "d8000041",
                                   "41ff42", "fffe00d84100", "feffd8000041"};
    // crafted is read with the same index, so a new encoding also needs a new entry there.
    for (int index = 0; index < kTextEncodingCount; ++index) {
        const QByteArray name = QByteArray::number(index);
        const auto row = [&](const char* what) -> QTestData& {
            // The joined name is a temporary, which is enough because newRow copies it.
            return QTest::newRow(QByteArray(name + what).constData());
        };
        row(" random MiB") << random << index << false;
        row(" all 256 bytes") << all << index << false;
        row(" NULs") << QByteArray(3000, '\0') << index << false;
        row(" CR-only lines") << QByteArray("a\rb\r\rc\r").repeated(100) << index << false;
        row(" noncharacters, U+2029") << QByteArray("\xEF\xB7\x90 \xEF\xB7\x91 \xE2\x80\xA9 x\n").repeated(30) << index
                                      << false;
        // For index 5, FF FE is the mark, 00 D8 is the high surrogate D800 and 41 00 is "A", so
        // the surrogate has no partner.
        row(" invalid bytes or a lone surrogate") << QByteArray::fromHex(crafted[index]) << index << true;
        row(" line longer than a page") << QByteArray(200 * 1024, 'x') << index << false;
        row(" empty") << QByteArray() << index << false;
    }
}

void TestTextViewer::hostileTexts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, index);
    QFETCH(bool, replaced);
    TTextViewerMainWindow window(nullptr, 16 * 1024);
    window.show();
    window.OpenData(bytes);
    // OpenData has already chosen an encoding by detection. If it is the same one, this call
    // changes nothing; otherwise it starts a new decode.
    window.View()->EncodingBox()->setCurrentIndex(index);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Control()->IsLoading(), 30000);
    const QString shown = window.View()->Editor()->toPlainText();
    QCOMPARE(shown, AsOneSetPlainText(DecodeText(bytes, index)));
    if (replaced)
        QVERIFY(shown.contains(QChar::ReplacementCharacter));
}

void TestTextViewer::dialogForwardsAndTab()
{
    TTextDialog dialog;
    auto* first = new QLineEdit(&dialog);
    auto* second = new QLineEdit(&dialog);
    dialog.ContentLayout()->addWidget(first);
    dialog.ContentLayout()->addWidget(second);
    // The dialog sees the keys of this field before the field does, and Tab must still move the
    // focus.
    first->installEventFilter(&dialog);
    dialog.show();
    first->setFocus();
    QTRY_VERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_Tab);
    QTRY_VERIFY(second->hasFocus());
    dialog.HideHeadBar();
    dialog.SetMovable(false);
    // With the head bar hidden and moving switched off, a point near the top belongs to the
    // ordinary content.
    QCOMPARE(dialog.SystemHit(QPoint(10, 10)), 0);
    // Each box button answers its flag; Information's empty title is the translated one.
    TMessageBoxWatchdog watchdog(QStringLiteral("YesButton"));
    // 0x4000 is the flag of Yes, and 0x400 below is that of OK.
    QCOMPARE(TTextMessageBox::Question(nullptr, QString(), QStringLiteral("q")), 0x4000);
    TMessageBoxWatchdog okWatchdog;
    QCOMPARE(TTextMessageBox::Information(nullptr, QString(), QStringLiteral("i")), 0x400);
    QCOMPARE(okWatchdog.Titles().first(), QStringLiteral("Information"));
}

// The frame is 100 by 80, so coordinates end at 99 and 79. The points at 97 and 77 are as far from
// their edges as those at 2.
void TestTextViewer::frameHits_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("edges");
    QTest::newRow("left") << QPoint(2, 40) << int(Qt::LeftEdge);
    QTest::newRow("right") << QPoint(97, 40) << int(Qt::RightEdge);
    QTest::newRow("top") << QPoint(50, 2) << int(Qt::TopEdge);
    QTest::newRow("bottom") << QPoint(50, 77) << int(Qt::BottomEdge);
    QTest::newRow("top-left") << QPoint(2, 2) << int(Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("top-right") << QPoint(97, 2) << int(Qt::TopEdge | Qt::RightEdge);
    QTest::newRow("bottom-left") << QPoint(2, 77) << int(Qt::BottomEdge | Qt::LeftEdge);
    // Seven pixels from both edges still counts as this corner, so it is easier to catch than the
    // others.
    QTest::newRow("bottom-right, wider grip") << QPoint(92, 72) << int(Qt::BottomEdge | Qt::RightEdge);
    QTest::newRow("inside") << QPoint(50, 40) << 0;
}

void TestTextViewer::frameHits()
{
    QFETCH(QPoint, point);
    QFETCH(int, edges);
    // Flags are converted to int because that is how the table stores them; 0 means no edge.
    QCOMPARE(int(TTextMainFrame::HitTest(point, QSize(100, 80))), edges);
}

// Caption on the head bar but never on its buttons; borders only while the size may change.
void TestTextViewer::dialogHits()
{
    TTextDialog dialog;
    dialog.resize(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* close = dialog.findChild<QPushButton*>(QStringLiteral("DialogCloseButton"));
    QVERIFY(close);
    // Computed from the real layout, so the point stays on the button if the style moves it.
    const QPoint onClose = close->mapTo(&dialog, close->rect().center());
    QVERIFY(!dialog.IsInCaption(onClose.x(), onClose.y()));
    QCOMPARE(dialog.SystemHit(onClose), 0);
    // 2 is the answer for the caption, 10 for the left border and 17 for the bottom right corner;
    // 0 leaves the point to the widgets.
    QCOMPARE(dialog.SystemHit(QPoint(100, 20)), 2);
    // The return value tells whether the size may change. With a fixed size the left border stops
    // answering as a border.
    QVERIFY(!dialog.SetSizeConstraint(QLayout::SetFixedSize));
    QCOMPARE(dialog.SystemHit(QPoint(2, 100)), 0);
    QVERIFY(dialog.SetSizeConstraint(QLayout::SetDefaultConstraint));
    QCOMPARE(dialog.SystemHit(QPoint(2, 100)), 10);
    // Ten pixels short of both sides of a 300 by 200 dialog still hits the corner.
    QCOMPARE(dialog.SystemHit(QPoint(290, 190)), 17);
    dialog.SetMovable(false);
    QCOMPARE(dialog.SystemHit(QPoint(100, 20)), 0);
}

// Each row gives the button flags, the button to press, the buttons expected from left to right
// and the flag returned.
void TestTextViewer::messageBoxButtons_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("result");
    QTest::newRow("0: OK and Cancel") << 0 << "OkButton"
                                      << "OkButton,CancelButton" << 0x400;
    QTest::newRow("Cancel of 0") << 0 << "CancelButton"
                                 << "OkButton,CancelButton" << 0x400000;
    // 0x414000 is the sum of 0x4000 for Yes, 0x10000 for No and 0x400000 for Cancel.
    QTest::newRow("Yes of the question") << 0x414000 << "YesButton"
                                         << "YesButton,NoButton,CancelButton" << 0x4000;
    QTest::newRow("No of the question") << 0x414000 << "NoButton"
                                        << "YesButton,NoButton,CancelButton" << 0x10000;
    // Closing from the head bar answers Cancel even though the box offers only OK.
    QTest::newRow("head bar's close") << 0x400 << "DialogCloseButton"
                                      << "OkButton" << 0x400000;
}

void TestTextViewer::messageBoxButtons()
{
    QFETCH(int, buttons);
    QFETCH(QString, answer);
    QFETCH(QString, row);
    QFETCH(int, result);
    // Created first because ShowModal returns only once the watchdog has pressed the named button.
    TMessageBoxWatchdog watchdog(answer);
    QCOMPARE(TTextMessageBox::ShowModal(nullptr, QStringLiteral("t"), QStringLiteral("x"), buttons, QString()), result);
    // value(0) gives an empty text if no box was seen, so the comparison fails instead of reading
    // past the end.
    QCOMPARE(watchdog.ButtonRows().value(0), row);
}

// Creates a QApplication, which widgets require.
QTEST_MAIN(TestTextViewer)
#include "TestTextViewer.moc"
