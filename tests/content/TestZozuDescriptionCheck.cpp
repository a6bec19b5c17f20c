// What the description check accepts, the program's parser reads without an error, and the
// content information read from the accepted description's ZAVCodeResourcesInfo elements alone is
// the one the whole document gives: over a table of descriptions, the same cut into pieces, cut
// short, mutated, and one large enough to be checked on several threads.
#include "content/TZozuDescriptionFileParser.h"
#include "content/ZozuDescriptionCheck.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Flattens what the parser read into one string, so a single QCOMPARE covers the lot and a
// mismatch prints both sides. The thirteen fixed fields come first and then one "start-end" part
// per code range, so a lost, extra or reordered range changes the string as well.
QString describe(const TZozuDescriptionFileParser& p)
{
    const TZavContentInfo& c = p.ContentInfo();
    QStringList parts{p.Version(),       c.uuid,   c.name,      c.prefixCode,   c.contentVersion, c.contentVersionName,
                      c.publicationName, c.author, c.publisher, c.isliFlagCode, c.serviceCode,    c.zavCodeLength,
                      c.suffixCodeLength};
    for (const TZavCodeRange& r : c.codeRanges)
        parts << r.start + QLatin1Char('-') + r.end;
    return parts.join(QLatin1Char('|'));
}

// Checks bytes; when accepted, the whole document must read without an error and give the same
// content information as its ZAVCodeResourcesInfo elements alone. Returns whether accepted.
bool expectSound(const QByteArray& bytes, const QString& label, unsigned threads = 1,
                 size_t minPiece = kDescriptionCheckMinPiece)
{
    ZozuDescriptionCheck check;
    if (!CheckZozuDescription(bytes.constData(), size_t(bytes.size()), threads, check, minPiece))
        return false;
    TZozuDescriptionFileParser whole;
    // QVERIFY2 and QCOMPARE leave the enclosing function with a plain return, which a function
    // returning bool cannot have, so they stand in lambdas. A failure is recorded for the running
    // test, but only the lambda ends: expectSound goes on and still returns true for accepted
    // bytes.
    [&] { QVERIFY2(whole.Parse(bytes), qPrintable(label)); }();
    // The spans are byte offsets into bytes, with end one past the last byte. Wrapping them in a
    // root of their own keeps the result well-formed for two elements, and also for none, where
    // only an empty root remains.
    QByteArray infos = "<ZAVCodeResources>";
    for (const ZozuDescriptionCheck::Span& span : check.infos)
        infos.append(bytes.constData() + span.begin, int(span.end - span.begin));
    infos.append("</ZAVCodeResources>");
    TZozuDescriptionFileParser part;
    [&] {
        QVERIFY2(part.Parse(infos), qPrintable(label));
        QCOMPARE(describe(part), describe(whole));
    }();
    return true;
}

// The information element most documents here carry. The &amp; makes the comparison cover text
// with a resolved reference, and the one range adds "1-99" to what describe returns.
const QByteArray kInfo = "<ZAVCodeResourcesInfo><Version>2.0</Version><ContentVersion>3</ContentVersion>"
                         "<PrefixCode>1234567890</PrefixCode><PublicationName>Book &amp; more</PublicationName>"
                         "<UUID>u-1</UUID><ISLICodeInfo><ServiceCode>0</ServiceCode><ZAVCodeRanges><ZAVCodeRange>"
                         "<ZAVCodeStartCode>1</ZAVCodeStartCode><ZAVCodeEndCode>99</ZAVCodeEndCode></ZAVCodeRange>"
                         "</ZAVCodeRanges>"
                         "</ISLICodeInfo></ZAVCodeResourcesInfo>";

// Both arguments go in unescaped, so that a test can pass markup, CDATA, character references or
// broken bytes where a code is expected.
QByteArray link(const QByteArray& code, const QByteArray& ref = "r1")
{
    return "<Link Type=\"Normal\"><ZAVCode>" + code + "</ZAVCode><ResourceRefs><ResourceRef>" + ref
           + "</ResourceRef></ResourceRefs></Link>";
}

// Puts info directly before the Links element, and head before everything else. All three
// arguments are taken as they are. The path begins with a three-byte UTF-8 character, so even the
// plain document is not pure ASCII.
QByteArray document(const QByteArray& links, const QByteArray& info = kInfo,
                    const QByteArray& head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")
{
    return head + "<ZAVCodeResources>" + info + "<Links>" + links
           + "</Links><Resources><Resource><UUID>r1</UUID><Path>\xE4\xB8\xAD/a.mp3</Path><Size>3</Size></Resource>"
             "</Resources></ZAVCodeResources>\n";
}

} // namespace

class TestZozuDescriptionCheck : public QObject
{
    Q_OBJECT

private slots:
    void acceptsOnlyWhatReads_data();
    void acceptsOnlyWhatReads();
    void cutAndMutatedDescriptions();
    void largeDescriptionOnThreads();
};

void TestZozuDescriptionCheck::acceptsOnlyWhatReads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    // Code 1 is linked twice, and r2 has no Resource element in the document. Neither matters for
    // being accepted.
    const QByteArray plain = link("1") + link("2", "r2") + link("1", "r2");
    QTest::newRow("plain") << document(plain) << true;
    // The empty head leaves out the declaration, so the mark is directly followed by the root
    // element.
    QTest::newRow("no declaration, byte order mark") << "\xEF\xBB\xBF" + document(plain, kInfo, "") << true;
    QTest::newRow("declaration with standalone")
        << document(plain, kInfo, "<?xml version='1.0' standalone='yes'?>") << true;
    // The link and the second element travel in the info argument, so they stand before Links as
    // children of the root. The check must report two separate spans here, and the two put
    // together must still give the author from the second one.
    QTest::newRow("two information elements, one after the links")
        << document(plain, kInfo + link("3") + "<ZAVCodeResourcesInfo><Author>A</Author></ZAVCodeResourcesInfo>")
        << true;
    // The head is empty because a declaration may not follow the leading comment. The two
    // references spell 5 and 6, one in decimal and one in hexadecimal, and the last code is a
    // four-byte UTF-8 character.
    QTest::newRow("comments, CDATA, references and UTF-8")
        << "<!-- a -->"
               + document("<!-- <Link> -->" + link("<![CDATA[4]]>") + link("&#53;&#x36;") + link("\xF0\x9F\x98\x80"),
                          kInfo, "")
               + "<!-- b -->"
        << true;
    QTest::newRow("attributes in other orders and quotes") << document("<Link CodeMode='Normal' Type=\"Lead\" >"
                                                                       "<ZAVCode>7</ZAVCode></Link >"
                                                                       + link("8"))
                                                           << true;
    // Being accepted is not enough here: expectSound also compares the contents, so the spans have
    // to treat the nested element the way the parser does.
    QTest::newRow("information inside another element") << document(plain, "<Other>" + kInfo + "</Other>") << true;
    QTest::newRow("no information") << document(plain, "") << true;
    QTest::newRow("empty root") << QByteArray("<ZAVCodeResources/>") << true;
    // Declined: not well-formed, read as an error, or not followed here.
    QTest::newRow("other root") << QByteArray("<Other>") + kInfo + "</Other>" << false;
    QTest::newRow("a second root") << document(plain) + "<ZAVCodeResources/>" << false;
    QTest::newRow("an element inside a code") << document(link("<b>9</b>")) << false;
    // The only "a.mp3" in the document is in the resource's path, so the empty element lands in
    // the middle of that text.
    QTest::newRow("an element inside a path") << document(plain).replace("a.mp3", "<i/>a.mp3") << false;
    QTest::newRow("an element inside a version") << document(plain, "<ZAVCodeResourcesInfo><Version><v/></Version>"
                                                                    "</ZAVCodeResourcesInfo>")
                                                 << false;
    QTest::newRow("mismatched end tag") << document(link("10") + "<a></b>") << false;
    QTest::newRow("attributes without a blank") << document("<Link a=\"1\"b=\"2\"/>") << false;
    QTest::newRow("the same attribute twice") << document("<Link a=\"1\" a=\"2\"/>") << false;
    QTest::newRow("< in an attribute") << document("<Link a=\"<\"/>") << false;
    QTest::newRow("unknown entity") << document(link("&nbsp;")) << false;
    // The syntax is right, but XML does not allow character 0, not even as a reference.
    QTest::newRow("reference to no character") << document(link("&#0;")) << false;
    QTest::newRow("]]> in text") << document(link("]]>")) << false;
    QTest::newRow("-- in a comment") << document("<!-- a -- b -->") << false;
    QTest::newRow("control character") << document(link("\x01")) << false;
    // C3 opens a two-byte sequence, and 28 is no continuation byte.
    QTest::newRow("bad UTF-8") << document(link("\xC3\x28")) << false;
    // These three bytes would decode to D800, which UTF-8 does not allow although the bit pattern
    // looks regular.
    QTest::newRow("UTF-16 surrogate in UTF-8") << document(link("\xED\xA0\x80")) << false;
    QTest::newRow("namespace prefix") << document("<a:Link/>") << false;
    QTest::newRow("namespace declaration") << document("<Link xmlns=\"x\"/>") << false;
    QTest::newRow("DOCTYPE") << "<!DOCTYPE x>" + document(plain, kInfo, "") << false;
    QTest::newRow("processing instruction") << document(plain + "<?pi x?>") << false;
    // An XML declaration is allowed only at the very start of a document; even one blank before it
    // makes it an error.
    QTest::newRow("declaration after a blank") << " " + document(plain) << false;
    QTest::newRow("declaration in another encoding")
        << document(plain, kInfo, "<?xml version=\"1.0\" encoding=\"GBK\"?>") << false;
    QTest::newRow("text after the root") << document(plain) + "x" << false;
    // The length is given explicitly because the constructor would otherwise stop at the 0 byte
    // and test a plain "1".
    QTest::newRow("0 byte") << document(link(QByteArray("1\0", 2))) << false;
}

void TestZozuDescriptionCheck::acceptsOnlyWhatReads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    const QString label = QString::fromLatin1(QTest::currentDataTag());
    QCOMPARE(expectSound(bytes, label), accepted);
    // Cut into pieces of a few bytes: the same verdict (a cut inside a comment or a quoted value
    // is checked again in one piece).
    for (const unsigned threads : {2u, 3u, 8u})
        QCOMPARE(expectSound(bytes, label, threads, 1), accepted);
}

void TestZozuDescriptionCheck::cutAndMutatedDescriptions()
{
    // Comment, CDATA section and character reference are all present, so that cuts and edits fall
    // inside each kind of construct.
    const QByteArray text = document(link("1") + "<!-- c -->" + link("<![CDATA[2]]>") + link("&#51;"));
    // The results are not looked at: a prefix may be refused or accepted, but an accepted one has
    // to pass the checks in expectSound, in one piece and in many.
    for (int cut = 1; cut < text.size(); cut += 3) {
        expectSound(text.left(cut), QStringLiteral("cut at %1").arg(cut));
        expectSound(text.left(cut), QStringLiteral("cut at %1").arg(cut), 4, 1);
    }
    // A fixed seed gives the same mutants on each run, so the number in a failure's label is
    // enough to find the mutant again.
    QRandomGenerator random(46);
    // The literal has 37 characters; the length 38 takes in its terminating 0, so 0 bytes are
    // inserted too.
    const QByteArray alphabet("<>/=\"'!-?[]&#;:\r\n\t \x01\xC3\xA9LinkZAVCode0123", 38);
    int accepted = 0;
    for (int n = 0; n < 3000; ++n) {
        QByteArray bytes = text;
        const int edits = 1 + int(random.bounded(3));
        for (int e = 0; e < edits; ++e) {
            // Three edits remove at most 12 bytes, far fewer than the text has, so the size given
            // to bounded is never 0.
            const int at = int(random.bounded(quint32(bytes.size())));
            switch (random.bounded(3)) {
            case 0:
                bytes.remove(at, 1 + int(random.bounded(4)));
                break;
            case 1:
                bytes.insert(at, alphabet.at(int(random.bounded(quint32(alphabet.size())))));
                break;
            default:
                // Splices in 1 to 24 bytes of the unchanged text, fewer near its end. This repeats
                // whole tags or parts of them, which single characters would hardly produce.
                bytes.insert(at, text.mid(int(random.bounded(quint32(text.size()))), 1 + int(random.bounded(24))));
                break;
            }
        }
        const QString label = QStringLiteral("mutant %1").arg(n);
        if (expectSound(bytes, label))
            ++accepted;
        // Only soundness is checked for the cut run; its verdict is neither counted nor compared
        // with the one above.
        expectSound(bytes, label, 5, 1);
    }
    QVERIFY2(accepted > 50, qPrintable(QString::number(accepted))); // the check is reached, not only refusals
}

void TestZozuDescriptionCheck::largeDescriptionOnThreads()
{
    QByteArray links;
    for (int i = 0; i < 60000; ++i) {
        // Out of five links, one follows a comment that holds a tag and quotes, and one has a raw
        // < in an attribute value. A piece that starts inside either could take the contents for
        // real markup.
        links += i % 5 == 0   ? "<!-- <Link Type='x'> -->" + link(QByteArray::number(i))
                 : i % 5 == 1 ? "<Link note='<b>' Type=\"Normal\"><ZAVCode>1</ZAVCode></Link>"
                              : link(QByteArray::number(i));
    }
    const QByteArray bad = document(links);
    // The calls below use the default piece size, so the text must be larger than four such pieces
    // for four threads to have work.
    QVERIFY(bad.size() > 4 * int(kDescriptionCheckMinPiece));
    QVERIFY(!expectSound(bad, QStringLiteral("large, < in attributes"), 4)); // not well-formed XML
    // The replace changes links itself, but bad was built before and keeps its attributes. Without
    // them the document is well-formed, while the comments with tags inside remain.
    const QByteArray good = document(links.replace("note='<b>' ", ""));
    QVERIFY(expectSound(good, QStringLiteral("large"), 4));
    QVERIFY(expectSound(good, QStringLiteral("large"), 1));
}

QTEST_GUILESS_MAIN(TestZozuDescriptionCheck)
#include "TestZozuDescriptionCheck.moc"
