// Encodings of the text viewer: detection, decoding, the local code page and paged decoding.
// Encoded fixtures are literals or come from python3's codecs, never from the codec under test.
#include "platform/qt/LocalCodePage.h"
#include "player/TTextPager.h"
#include "player/TextEncoding.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Turns a fixture such as "fffe4100" into the four bytes FF FE 41 00. fromHex skips characters
// that are not hex digits, so a typing error shortens the fixture without any message.
QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// The text as python3 encodes it with codec.
QByteArray PythonEncode(const QString& text, const char* codec)
{
    QProcess python;
    // Both ends use the binary buffers. Python's text streams could translate the CR LF and lone
    // CR that the samples depend on.
    const QString script = QStringLiteral(
        "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('utf-8').encode(sys.argv[1]))");
    python.start(qEnvironmentVariable("TAVELO_PYTHON3", QStringLiteral("python3")),
                 {QStringLiteral("-c"), script, QString::fromLatin1(codec)});
    python.write(text.toUtf8());
    // The script reads to end of file, so without this close it would wait for more input until
    // the timeout below.
    python.closeWriteChannel();
    // A missing interpreter, a timeout and a codec that cannot encode the text all end the whole
    // run here, since no comparison could mean anything without the fixture.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        qFatal("python3 could not encode with %s", codec);
    return python.readAllStandardOutput();
}

// Leaves LC_ALL as the one locale variable of the three. It changes only the process environment,
// does not call setlocale and restores nothing, so the value stays in force for later tests.
void SetLocale(const char* locale)
{
    qunsetenv("LC_CTYPE");
    qunsetenv("LANG");
    qputenv("LC_ALL", locale);
}

// True if a surrogate stands without its partner. D83D DE00 is stepped over as a pair, while D83D
// 0041 or a DE00 on its own is reported.
bool HasLoneSurrogate(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        // The bound check sends a high surrogate at the very end of the text to the branch below,
        // where it counts as lone.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

// Every piece but the last ends at a line break and never between CR and LF.
QString JoinPages(const QByteArray& bytes, int index, int pageSize, bool* wellCut)
{
    TTextPager pager(bytes, index, pageSize);
    QString joined;
    *wellCut = true;
    while (!pager.AtEnd()) {
        const QString piece = pager.Next();
        // AtEnd is asked again after Next, which exempts the last piece: a text need not end with
        // a line break. Empty pieces are allowed as well.
        if (!piece.isEmpty() && !pager.AtEnd()) {
            const QChar last = piece.at(piece.size() - 1);
            if (last != QLatin1Char('\n') && last != QLatin1Char('\r'))
                *wellCut = false;
        }
        // Compares with everything joined so far, not with the previous piece, so an empty piece
        // in between cannot hide a split CR LF. It must run before the append.
        if (!joined.isEmpty() && joined.endsWith(QLatin1Char('\r')) && piece.startsWith(QLatin1Char('\n')))
            *wellCut = false;
        joined += piece;
    }
    return joined;
}

// Mixes CR LF, LF, lone CR, a blank line and an unterminated last line. The emoji takes four bytes
// in UTF-8 and a surrogate pair in UTF-16, so small pages must cut through it.
const QString kUnicodeSample = QString::fromUtf8("第一行 line one\r\nПривет мир\n中文😀\r末尾 end\r\n\r\nlast");
// Has the same line breaks but no emoji, which Big5-HKSCS cannot encode; PythonEncode would abort
// on it.
const QString kLegacySample = QString::fromUtf8("第一行 line one\r\n中文字\n繁體中文\r末尾 end\r\n\r\nlast");

} // namespace

// The slots share one process environment. Those that decode with index 0, the local code page,
// under a particular locale therefore set that locale first.
class TestTextEncoding : public QObject
{
    Q_OBJECT
private slots:
    void detection_data();
    void detection();
    void decoding_data();
    void decoding();
    void localCodePage_data();
    void localCodePage();
    void localCodePageFromEnvironment();
    void legacyDecoding();
    void pagedEqualsWhole_data();
    void pagedEqualsWhole();
    void hostileTexts_data();
    void hostileTexts();
};

// The indices run 0 local code page, 1 UTF-8, 2 and 3 UTF-16 little and big endian, then 4, 5 and
// 6 for UTF-8, little endian and big endian with a byte-order mark.
void TestTextEncoding::detection_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("index");
    QTest::newRow("UTF-16 LE mark") << Hex("fffe41004200") << 5;
    // EF BB is enough for index 4, although the third byte here is 41 and not BF.
    QTest::newRow("UTF-8 mark, third byte unread") << Hex("efbb41") << 4;
    QTest::newRow("UTF-16 BE mark") << Hex("feff0041") << 6;
    QTest::newRow("one byte") << Hex("e4") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    // ASCII alone is no evidence for UTF-8, so it stays with the local code page.
    QTest::newRow("pure ASCII") << QByteArray("plain ascii text") << 0;
    QTest::newRow("E4 B8 AD") << Hex("41e4b8ad42") << 1;
    QTest::newRow("E8 AF AD") << Hex("41e8afad") << 1;
    QTest::newRow("D0 9F") << Hex("d09f") << 1;
    QTest::newRow("F0 9F 98 80") << Hex("f09f9880") << 1;
    // This is U+10FFFF, the highest code point; F4 90 further down is the first sequence beyond
    // it.
    QTest::newRow("F4 8F BF BF") << Hex("f48fbfbf") << 1;
    QTest::newRow("stray 80 passed over") << Hex("80e4b8ad") << 1;
    // The lead is byte 100, the last one examined. Its missing continuation bytes do not count
    // against UTF-8.
    QTest::newRow("lead cut by the window") << QByteArray(99, 'a') + Hex("e4") << 1;
    // One more letter moves the lead out of the window, so only ASCII is seen and the answer falls
    // back to 0.
    QTest::newRow("lead past the window") << QByteArray(100, 'a') + Hex("e4b8ad") << 0;
    QTest::newRow("41 C4 E3") << Hex("41c4e3") << 0;
    QTest::newRow("overlong C0 80") << Hex("c080") << 0;
    QTest::newRow("overlong E0 80 80") << Hex("e08080") << 0;
    QTest::newRow("surrogate ED A0 80") << Hex("eda080") << 0;
    QTest::newRow("F5 80 80 80") << Hex("f5808080") << 0;
    QTest::newRow("past U+10FFFF F4 90") << Hex("f4908080") << 0;
    QTest::newRow("lone 80") << Hex("4180") << 0;
    // D6 could lead a two-byte UTF-8 character, but D0 is not a continuation byte, so UTF-8 is
    // ruled out.
    QTest::newRow("GB18030 D6 D0 CE C4") << Hex("d6d0cec4") << 0;
    // One broken sequence outweighs the valid one before it: E4 B8 is followed by "x" instead of a
    // third byte.
    QTest::newRow("valid then broken") << Hex("e4b8ad41e4b8") + QByteArray("x") << 0;
}

void TestTextEncoding::detection()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, index);
    QCOMPARE(DetectTextEncoding(bytes), index);
}

// Indices 4 to 6 remove the mark, whereas 2 keeps it as U+FEFF. A damaged byte inside the text
// becomes U+FFFD, but an unfinished character or odd byte at the end is dropped.
void TestTextEncoding::decoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("5 skips the mark") << Hex("fffe41004200") << 5 << QStringLiteral("AB");
    QTest::newRow("2 keeps the mark") << Hex("fffe4100") << 2 << QString(QChar(0xFEFF)) + QLatin1Char('A');
    QTest::newRow("2 drops the odd byte") << Hex("410042") << 2 << QStringLiteral("A");
    QTest::newRow("3 reads big endian") << Hex("00410042") << 3 << QStringLiteral("AB");
    QTest::newRow("6 skips the mark") << Hex("feff0041") << 6 << QStringLiteral("A");
    QTest::newRow("5 of one byte") << Hex("ff") << 5 << QStringLiteral("");
    QTest::newRow("4 drops the UTF-8 mark") << Hex("efbbbf41") << 4 << QStringLiteral("A");
    QTest::newRow("1 invalid byte") << Hex("41ff42") << 1 << QString::fromUtf8("A\uFFFDB");
    QTest::newRow("1 unfinished last character") << Hex("41e4b8") << 1 << QStringLiteral("A");
    QTest::newRow("1 CJK") << Hex("e4b8ade69687") << 1 << QString::fromUtf8("中文");
    QTest::newRow("2 lone high surrogate") << Hex("00d84100") << 2 << QString::fromUtf8("\uFFFDA");
    QTest::newRow("3 lone low surrogate") << Hex("dc000041") << 3 << QString::fromUtf8("\uFFFDA");
    // Little endian D83D DE00 is one character, U+1F600, and must not turn into two replacement
    // characters.
    QTest::newRow("2 surrogate pair") << Hex("3dd800de") << 2 << QString::fromUtf8("😀");
    QTest::newRow("empty") << QByteArray() << 1 << QStringLiteral("");
}

void TestTextEncoding::decoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, index);
    QFETCH(QString, text);
    QCOMPARE(DecodeText(bytes, index), text);
}

// The language decides the code page and a UTF-8 suffix is ignored, since the result serves text
// that is not UTF-8. A legacy charset named in the locale can win, as ISO-8859-15 does over the
// windows-1252 of de_DE.
void TestTextEncoding::localCodePage_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("codec");
    QTest::newRow("zh_CN.UTF-8") << QByteArray("zh_CN.UTF-8") << QByteArray("GB18030");
    QTest::newRow("zh_HK") << QByteArray("zh_HK") << QByteArray("Big5-HKSCS");
    QTest::newRow("zh_TW.Big5") << QByteArray("zh_TW.Big5") << QByteArray("Big5-HKSCS");
    QTest::newRow("zh_MO.UTF-8") << QByteArray("zh_MO.UTF-8") << QByteArray("Big5-HKSCS");
    QTest::newRow("zh-Hant") << QByteArray("zh-Hant") << QByteArray("Big5-HKSCS");
    QTest::newRow("zh_CN.GBK") << QByteArray("zh_CN.GBK") << QByteArray("GB18030");
    QTest::newRow("zh_SG") << QByteArray("zh_SG") << QByteArray("GB18030");
    QTest::newRow("ja_JP") << QByteArray("ja_JP") << QByteArray("Shift_JIS");
    QTest::newRow("ko_KR.UTF-8") << QByteArray("ko_KR.UTF-8") << QByteArray("windows-949");
    QTest::newRow("ru_RU") << QByteArray("ru_RU") << QByteArray("windows-1251");
    QTest::newRow("pl_PL.UTF-8") << QByteArray("pl_PL.UTF-8") << QByteArray("windows-1250");
    QTest::newRow("el_GR") << QByteArray("el_GR") << QByteArray("windows-1253");
    QTest::newRow("th_TH") << QByteArray("th_TH") << QByteArray("TIS-620");
    QTest::newRow("de_DE@euro") << QByteArray("de_DE@euro") << QByteArray("windows-1252");
    QTest::newRow("de_DE.ISO-8859-15") << QByteArray("de_DE.ISO-8859-15") << QByteArray("ISO-8859-15");
    QTest::newRow("C") << QByteArray("C") << QByteArray("windows-1252");
    QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << QByteArray("windows-1252");
    QTest::newRow("POSIX") << QByteArray("POSIX") << QByteArray("windows-1252");
}

void TestTextEncoding::localCodePage()
{
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, codec);
    // The expected name also goes through codecForName, because a codec may report a canonical
    // name that differs from the alias in the table.
    QTextCodec* expected = QTextCodec::codecForName(codec);
    // codecForName gives null for a codec this Qt build lacks; stopping here avoids the
    // dereference below.
    QVERIFY2(expected, codec.constData());
    QCOMPARE(platform::CodePageForLocale(locale)->name(), expected->name());
}

// Adds the variables from weakest to strongest: LANG, then LC_CTYPE, then LC_ALL. Each new one
// must override those already set, which also shows that the code page is not remembered from an
// earlier call.
void TestTextEncoding::localCodePageFromEnvironment()
{
    qunsetenv("LC_ALL");
    qunsetenv("LC_CTYPE");
    qunsetenv("LANG");
    QCOMPARE(platform::LocalCodePage()->name(), QTextCodec::codecForName("windows-1252")->name());
    qputenv("LANG", "ru_RU.UTF-8");
    QCOMPARE(platform::LocalCodePage()->name(), QTextCodec::codecForName("windows-1251")->name());
    qputenv("LC_CTYPE", "ja_JP.UTF-8");
    QCOMPARE(platform::LocalCodePage()->name(), QTextCodec::codecForName("Shift_JIS")->name());
    qputenv("LC_ALL", "zh_TW.UTF-8");
    QCOMPARE(platform::LocalCodePage()->name(), QTextCodec::codecForName("Big5-HKSCS")->name());
}

void TestTextEncoding::legacyDecoding()
{
    SetLocale("zh_CN.UTF-8");
    // 81 opens a two-byte character, but 20 cannot complete it. Only 81 is replaced and the space
    // survives; FF is replaced by itself and "A" follows unharmed.
    QCOMPARE(DecodeText(Hex("d6d08120ff41"), 0), QString::fromUtf8("中\uFFFD \uFFFDA"));
    QCOMPARE(DecodeText(PythonEncode(kLegacySample, "gb18030"), 0), kLegacySample);
    SetLocale("zh_TW");
    QCOMPARE(DecodeText(Hex("a4a4a4e5"), 0), QString::fromUtf8("中文"));
    QCOMPARE(DecodeText(PythonEncode(kLegacySample, "big5hkscs"), 0), kLegacySample);
}

void TestTextEncoding::pagedEqualsWhole_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    const QByteArray zh("zh_CN.UTF-8");
    QTest::newRow("0 GB18030") << zh << PythonEncode(kUnicodeSample, "gb18030") << 0 << kUnicodeSample;
    QTest::newRow("0 Big5-HKSCS") << QByteArray("zh_TW") << PythonEncode(kLegacySample, "big5hkscs") << 0
                                  << kLegacySample;
    QTest::newRow("1 UTF-8") << zh << PythonEncode(kUnicodeSample, "utf-8") << 1 << kUnicodeSample;
    QTest::newRow("2 UTF-16 LE") << zh << PythonEncode(kUnicodeSample, "utf-16-le") << 2 << kUnicodeSample;
    QTest::newRow("3 UTF-16 BE") << zh << PythonEncode(kUnicodeSample, "utf-16-be") << 3 << kUnicodeSample;
    QTest::newRow("4 UTF-8 BOM") << zh << PythonEncode(kUnicodeSample, "utf-8-sig") << 4 << kUnicodeSample;
    // Python's utf-16-le codec writes no mark, so it is put in front by hand; utf-8-sig above
    // writes its own.
    QTest::newRow("5 UTF-16 BOM") << zh << Hex("fffe") + PythonEncode(kUnicodeSample, "utf-16-le") << 5
                                  << kUnicodeSample;
    QTest::newRow("6 UTF-16 BE BOM") << zh << Hex("feff") + PythonEncode(kUnicodeSample, "utf-16-be") << 6
                                     << kUnicodeSample;
    // E4 B8 broken by a line feed gives two replacement characters and keeps the line feed. FF
    // gives one more, and the unfinished E4 at the end gives nothing.
    QTest::newRow("1 broken UTF-8") << zh << Hex("41e4b80a42ff0de4b8ade4") << 1
                                    << QString::fromUtf8("A\uFFFD\uFFFD\nB\uFFFD\r中");
    // A mark that is not at the start of the text is an ordinary U+FEFF. A page that happens to
    // begin with it must not strip it.
    QTest::newRow("1 byte-order mark after broken bytes")
        << zh << Hex("ffefbbbf41c0efbbbf0a") << 1 << QString::fromUtf8("\uFFFD\uFEFFA\uFFFD\uFEFF\n");
}

void TestTextEncoding::pagedEqualsWhole()
{
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, bytes);
    QFETCH(int, index);
    QFETCH(QString, text);
    SetLocale(locale.constData());
    const QString whole = DecodeText(bytes, index);
    // Checked against the known text first, so that paged and whole decoding cannot pass by
    // agreeing on the same wrong result.
    QCOMPARE(whole, text);
    bool wellCut = false;
    // These sizes include ones smaller than a single character, so page limits fall inside
    // characters, surrogate pairs and CR LF.
    for (int pageSize = 1; pageSize <= 17; ++pageSize) {
        QCOMPARE(JoinPages(bytes, index, pageSize, &wellCut), whole);
        QVERIFY2(wellCut, qPrintable(QString::number(pageSize)));
    }
    QCOMPARE(JoinPages(bytes, index, TTextPager::kDefaultPageSize, &wellCut), whole);
}

void TestTextEncoding::hostileTexts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray random(1 << 20, Qt::Uninitialized);
    // The fixed seed yields the same bytes in each run, which keeps a failure repeatable.
    QRandomGenerator generator(20261227);
    generator.fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QTest::newRow("seeded random MiB") << random;
    QTest::newRow("all 256 bytes") << all + all;
    QTest::newRow("NULs") << QByteArray(4096, '\0');
    QTest::newRow("CR-only lines") << QByteArray("one\rtwo\r\rthree\r").repeated(200);
    QTest::newRow("noncharacters and paragraph separator")
        << PythonEncode(QString::fromUtf8("a\uFDD0b\uFDD1c\u2029d\n"), "utf-8").repeated(50);
    QTest::newRow("lone surrogate") << Hex("00d84100") + Hex("eda080") + Hex("41dc");
    // With no break inside 300 KiB, a piece has to grow beyond the page size rather than end in
    // mid-line.
    QTest::newRow("line longer than a page") << QByteArray(300 * 1024, 'x') + "\n" + QByteArray(10, 'y');
    // Only broken bytes before a byte-order mark, longer than the first page.
    QTest::newRow("byte-order mark after broken pages")
        << QByteArray(9000, '\xff') + Hex("efbbbf") + "text\n" + Hex("efbbbf");
    QTest::newRow("empty") << QByteArray();
}

void TestTextEncoding::hostileTexts()
{
    QFETCH(QByteArray, bytes);
    // The locale matters to index 0, which is thereby tried as both GB18030 and Big5-HKSCS.
    for (const char* locale : {"zh_CN.UTF-8", "zh_TW.UTF-8"}) {
        SetLocale(locale);
        for (int index = 0; index < kTextEncodingCount; ++index) {
            const QString whole = DecodeText(bytes, index);
            const QByteArray where = QByteArray(locale) + " index " + QByteArray::number(index);
            QVERIFY2(!HasLoneSurrogate(whole), where.constData());
            // Adding the index varies the size from 4096 to 4102. It is odd for 3 and 5, where a
            // page limit then splits a two-byte UTF-16 unit.
            for (int pageSize : {4096 + index, TTextPager::kDefaultPageSize}) {
                bool wellCut = false;
                QVERIFY2(JoinPages(bytes, index, pageSize, &wellCut) == whole, where.constData());
                QVERIFY2(wellCut, where.constData());
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestTextEncoding)
#include "TestTextEncoding.moc"
