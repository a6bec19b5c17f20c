/*
 * Checks text reading, search and selection against PDF books generated for the test, whose JSON
 * description gives the true position of each word. Two books are made and opened once in
 * initTestCase and shared by the tests: one has a page for each matching case, the other ten pages
 * for stepping through hits. The stepping tests first scroll the shared document, because a new
 * search begins at the layout's current page. The selection test makes a book of its own, so its
 * view size does not disturb the others.
 */
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfPage.h"
#include "pdf/TPdfPageLayout.h"
#include "tests/pdf/TPdfTestBook.h"

#include <QJsonArray>
#include <QtTest>

namespace {

QJsonObject CjkPage(const QString& text)
{
    QJsonObject item{{QStringLiteral("x"), 72},
                     {QStringLiteral("y"), 600},
                     {QStringLiteral("size"), 20},
                     {QStringLiteral("text"), text}};
    return QJsonObject{{QStringLiteral("cjk"), QJsonArray{item}}};
}

// Reads an [x, y] pair. A missing value gives (0, 0) and no error, so a misspelt word shows up
// only in the checks that use the point.
QPointF Point(const QJsonValue& v)
{
    return QPointF(v.toArray().at(0).toDouble(), v.toArray().at(1).toDouble());
}

} // namespace

class TestPdfText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void courierGlyphBoxesMatchTheSidecar();
    void wholeWordMatching_data();
    void wholeWordMatching();
    void hitAcrossALineHasTwoRectangles();
    void charIndexAtHonoursTheTolerance();
    void rotatedPageUsesTheShownFrame();
    void findNextStepsAndWraps();
    void newSearchStartsAtTheCurrentPage();
    void repeatedMissSearchesOnce();
    void selectionFollowsThePointer();

private:
    TPdfTestBook mRows; // one page per matching row
    TPdfTestBook mBook; // ten pages, "the" three times on page 5
};

void TestPdfText::initTestCase()
{
    // Tests address these pages by index, from 0 for "other" to 9 for the rotated page, so a new
    // page belongs at the end.
    const QJsonArray rows{TPdfTestBook::TextPage(QStringLiteral("other")),
                          TPdfTestBook::TextPage(QStringLiteral("theme")),
                          TPdfTestBook::TextPage(QStringLiteral("THE")),
                          TPdfTestBook::TextPage(QStringLiteral("the.")),
                          CjkPage(QStringLiteral("打开文件")),
                          TPdfTestBook::TextPage(QStringLiteral("123")),
                          TPdfTestBook::TextPage(QStringLiteral("a 12 b")),
                          TPdfTestBook::TextPage(QStringLiteral("the quick brown\nfox jumps")),
                          TPdfTestBook::TextPage(QStringLiteral("alone")),
                          TPdfTestBook::TextPage(QStringLiteral("rotated words here"), 90)};
    QVERIFY(mRows.Make(QJsonObject{{QStringLiteral("pages"), rows}}));
    QVERIFY(mRows.Open());
    QJsonArray pages;
    for (int i = 0; i < 10; ++i) {
        // Page 5 also ends in "word", so that each of the ten pages holds that word exactly once,
        // as newSearchStartsAtTheCurrentPage requires.
        pages.append(TPdfTestBook::TextPage(i == 5 ? QStringLiteral("the cat saw the dog and the bird word")
                                                   : QStringLiteral("filler word %1").arg(i)));
    }
    QVERIFY(mBook.Make(QJsonObject{{QStringLiteral("pages"), pages}}));
    QVERIFY(mBook.Open());
    mBook.Document()->Resize(QSize(800, 600));
}

void TestPdfText::courierGlyphBoxesMatchTheSidecar()
{
    TPdfPage* page = mRows.Document()->Page(7);
    const TPdfTextModel& chars = page->Characters();
    const QJsonObject brown = mRows.Word(7, QStringLiteral("brown"));
    const QJsonArray boxes = brown.value(QStringLiteral("chars")).toArray();
    const double baseline = brown.value(QStringLiteral("baseline")).toDouble();
    // Without this check an absent word would give an empty array, and the loop would pass without
    // testing a glyph.
    QCOMPARE(boxes.size(), 5);
    for (int i = 0; i < boxes.size(); ++i) {
        const double x0 = boxes[i].toArray().at(0).toDouble(), x1 = boxes[i].toArray().at(1).toDouble();
        // Aims at the middle of the glyph and slightly above the baseline, well away from its
        // neighbours, so the index found must be that very letter.
        const int index = page->CharIndexAt((x0 + x1) / 2, baseline + 2);
        QVERIFY(index >= 0);
        const TPdfTextModel::TChar& c = chars.At(index);
        QCOMPARE(QString(QChar(char16_t(c.code))), QString(QStringLiteral("brown").at(i)));
        QVERIFY2(qAbs(c.x0 - x0) < 0.01 && qAbs(c.x1 - x1) < 0.01, qPrintable(QString::number(c.x0)));
        // Page y grows upwards and the box includes room for descenders, so the baseline lies
        // strictly inside it.
        QVERIFY(c.y0 < baseline && baseline < c.y1);
    }
}

void TestPdfText::wholeWordMatching_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("hits");
    // A hit needs a word boundary on both sides, and letters and digits both count as part of a
    // word, so "12" is not found in "123". Case is ignored and a full stop ends a word. Chinese
    // text has no spaces between words, so there a part of a run matches. An empty needle finds
    // nothing, and a line break matches a space.
    QTest::newRow("the in other") << 0 << QStringLiteral("the") << 0;
    QTest::newRow("the in theme") << 1 << QStringLiteral("the") << 0;
    QTest::newRow("the in THE") << 2 << QStringLiteral("the") << 1;
    QTest::newRow("the in the.") << 3 << QStringLiteral("the") << 1;
    QTest::newRow("CJK substring") << 4 << QStringLiteral("文件") << 1;
    QTest::newRow("12 in 123") << 5 << QStringLiteral("12") << 0;
    QTest::newRow("12 in a 12 b") << 6 << QStringLiteral("12") << 1;
    QTest::newRow("empty needle") << 6 << QString() << 0;
    QTest::newRow("needle across a line") << 7 << QStringLiteral("brown fox") << 1;
}

void TestPdfText::wholeWordMatching()
{
    QFETCH(int, page);
    QFETCH(QString, needle);
    QFETCH(int, hits);
    QCOMPARE(mRows.Document()->Page(page)->Find(needle).size(), hits);
}

void TestPdfText::hitAcrossALineHasTwoRectangles()
{
    // The capitals and the double space differ from the page on purpose: neither may prevent the
    // hit.
    const QList<TPdfSearchHit> hits = mRows.Document()->Page(7)->Find(QStringLiteral("Brown  Fox"));
    QCOMPARE(hits.size(), 1);
    const TPdfSourceData record = mRows.Document()->HitRecord(hits.first());
    QCOMPARE(record.Kind(), int(TPdfSourceData::KindSearchHit));
    // One outline per line of text, as a single rectangle around both lines would also cover words
    // outside the hit. The selected text below is the page's own lower-case spelling, not the
    // needle's.
    QCOMPARE(record.PointLists().size(), 2);
    QVERIFY(record.SelectedText().startsWith(QLatin1String("brown")));
    QVERIFY(record.SelectedText().endsWith(QLatin1String("fox")));
    const QJsonObject brown = mRows.Word(7, QStringLiteral("brown"));
    const QPointF start = Point(brown.value(QStringLiteral("start")));
    // Truncating to int may land just outside the box, and adding 2 both ways moves the point into
    // the first letter.
    QVERIFY(record.Contains(QPoint(int(start.x()) + 2, int(start.y()) + 2)));
}

void TestPdfText::charIndexAtHonoursTheTolerance()
{
    // "alone" is the only word on this page, so no neighbouring character can answer for the
    // points beyond its end.
    TPdfPage* page = mRows.Document()->Page(8);
    const QJsonObject alone = mRows.Word(8, QStringLiteral("alone"));
    const QPointF end = Point(alone.value(QStringLiteral("end")));
    const int last = page->CharIndexAt(end.x() - 1, end.y() + 2);
    QVERIFY(last >= 0);
    // A point 10 units past the word still belongs to its last letter, while 20 units past it, or
    // about 40 above the line, belongs to none.
    QCOMPARE(page->CharIndexAt(end.x() + 10, end.y() + 2), last);
    QCOMPARE(page->CharIndexAt(end.x() + 20, end.y() + 2), -1);
    QCOMPARE(page->CharIndexAt(end.x() - 1, end.y() + 40), -1);
}

void TestPdfText::rotatedPageUsesTheShownFrame()
{
    TPdfPage* page = mRows.Document()->Page(9);
    // The sides are swapped by the page's own 90 degree rotation, so sizes and hits are given in
    // the frame the reader sees.
    QCOMPARE(page->Width(), 792.0);
    QCOMPARE(page->Height(), 612.0);
    const QList<TPdfSearchHit> hits = page->Find(QStringLiteral("words"));
    QCOMPARE(hits.size(), 1);
    const TPdfSourceData record = mRows.Document()->HitRecord(hits.first());
    const QJsonObject words = mRows.Word(9, QStringLiteral("words"));
    const QPointF start = Point(words.value(QStringLiteral("start")));
    const QPointF end = Point(words.value(QStringLiteral("end")));
    // Turned a quarter clockwise, the line runs down the shown page.
    QVERIFY(qAbs(start.x() - end.x()) < 1e-6 && start.y() > end.y());
    // After the turn the glyphs' upward direction points right, so adding 2 to x moves from the
    // baseline into the letters.
    const QPointF middle = (start + end) / 2 + QPointF(2, 0);
    QVERIFY2(record.Contains(middle.toPoint()), qPrintable(QStringLiteral("%1,%2").arg(middle.x()).arg(middle.y())));
}

void TestPdfText::findNextStepsAndWraps()
{
    TPdfDocument* doc = mBook.Document();
    doc->Layout()->ScrollToPage(5);
    QCOMPARE(doc->Layout()->CurrentPage(), 5);
    QList<int> chars;
    // The three whole words start at offsets 0, 12 and 24 of the page's string. No other page has
    // one, so the fourth call must pass through the rest of the book and return to the first.
    for (int i = 0; i < 4; ++i) {
        TPdfSearchHit hit;
        QVERIFY(doc->FindNext(QStringLiteral("the"), hit));
        QCOMPARE(hit.page, 5);
        chars.append(hit.charIndex);
    }
    QVERIFY(chars[0] < chars[1] && chars[1] < chars[2]);
    QCOMPARE(chars[3], chars[0]);
}

void TestPdfText::newSearchStartsAtTheCurrentPage()
{
    TPdfDocument* doc = mBook.Document();
    doc->Layout()->ScrollToPage(7);
    QCOMPARE(doc->Layout()->CurrentPage(), 7);
    QList<int> pages;
    for (int i = 0; i < 10; ++i) {
        TPdfSearchHit hit;
        // The needle differs from the one in the previous test, so the search starts afresh on
        // page 7. It then runs to the last page and wraps, reaching page 6 last.
        QVERIFY(doc->FindNext(QStringLiteral("word"), hit));
        pages.append(hit.page);
    }
    QCOMPARE(pages, (QList<int>{7, 8, 9, 0, 1, 2, 3, 4, 5, 6}));
}

void TestPdfText::repeatedMissSearchesOnce()
{
    TPdfDocument* doc = mBook.Document();
    TPdfSearchHit hit;
    QVERIFY(!doc->FindNext(QStringLiteral("zebra"), hit));
    // Reload drops the text that the first search read. If the second search looked through the
    // pages again, HasReadText would be true for them; a remembered miss leaves them unread.
    for (int i = 0; i < doc->PageCount(); ++i)
        doc->Page(i)->Reload();
    QVERIFY(!doc->FindNext(QStringLiteral("zebra"), hit));
    for (int i = 0; i < doc->PageCount(); ++i)
        QVERIFY(!doc->Page(i)->HasReadText());
}

void TestPdfText::selectionFollowsThePointer()
{
    TPdfTestBook book;
    QVERIFY(book.Make(QJsonObject{
        {QStringLiteral("pages"), QJsonArray{TPdfTestBook::TextPage(QStringLiteral("select these words"))}}}));
    QVERIFY(book.Open());
    TPdfDocument* doc = book.Document();
    doc->Resize(QSize(800, 900));
    TPdfPageLayout* layout = doc->Layout();
    const QJsonObject these = book.Word(0, QStringLiteral("these"));
    const QJsonObject words = book.Word(0, QStringLiteral("words"));
    const double baseline = these.value(QStringLiteral("baseline")).toDouble() + 3;
    // One unit inside the first letter of "these" and one inside the last letter of "words",
    // raised 3 above the baseline, so both ends rest on glyphs.
    const QPointF from = layout->PageToView(0, QPointF(Point(these.value(QStringLiteral("start"))).x() + 1, baseline));
    const QPointF to = layout->PageToView(0, QPointF(Point(words.value(QStringLiteral("end"))).x() - 1, baseline));
    QVERIFY(doc->HasCharAt(from));
    QVERIFY(!doc->HasCharAt(QPointF(5, 5)));
    QVERIFY(doc->BeginSelection(from) >= 0);
    QCOMPARE(doc->ExtendSelection(to).SelectedText(), QStringLiteral("these words"));
    // Backwards from the same start gives the same range the other way round.
    doc->BeginSelection(to);
    const TPdfSourceData& back = doc->ExtendSelection(from);
    QCOMPARE(back.SelectedText(), QStringLiteral("these words"));
    QCOMPARE(back.Kind(), int(TPdfSourceData::KindSelection));
    // This point is far below the 900 pixel view and hits no character, so no selection starts and
    // -1 comes back.
    QCOMPARE(doc->BeginSelection(QPointF(400, 5000)), -1);
    QCOMPARE(doc->PageText(0), QStringLiteral("select these words\n"));
}

QTEST_MAIN(TestPdfText)
#include "TestPdfText.moc"
