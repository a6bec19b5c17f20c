// File-type signature rules: the built-in table, the MPEG frame test, both branches, files made
// by ffmpeg, and the rule language itself.
#include "libplayer/TCombiMatchRegur.h"
#include "libplayer/TSignatureRuleParser.h"
#include "libplayer/TSignatureTable.h"
#include "tests/libplayer/PlayerTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using libplayer::TCombiMatchRegur;
using libplayer::TMatchRegurBase;
using libplayer::TSignatureRuleParser;
using libplayer::TSignatureTable;

namespace {

// WriteOnly truncates an existing file, so one name such as probe.bin can serve row after row. The
// file is closed on return, before the caller has it read back.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Checks bytes without a file: the empty path makes VerifyFileType judge what SetData stored. The
// table is one shared instance, so bytes and type stay in it after the return; builtInRules reads
// both back, and mpegFrameTest clears the bytes before it checks a file.
bool CheckData(const QByteArray& data, const QString& type)
{
    TSignatureTable::Instance().SetData(data);
    return TSignatureTable::Instance().VerifyFileType(QString(), type);
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once per row. The rows
// share one table instance and one temporary directory, so files and table state outlive the row
// that made them.
class TestSignatureTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void builtInRules_data();
    void builtInRules();
    void mpegFrameTest_data();
    void mpegFrameTest();
    void dataBranchLimits_data();
    void dataBranchLimits();
    void fileChecks_data();
    void fileChecks();
    void filesMadeByFfmpeg_data();
    void filesMadeByFfmpeg();
    void ruleLanguage_data();
    void ruleLanguage();
    void precedence_data();
    void precedence();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString MakeClip(const QString& name, const QStringList& options)
    {
        return playertest::MakeClip(m_dir.filePath(name), options);
    }

    QTemporaryDir m_dir;
};

void TestSignatureTable::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestSignatureTable::builtInRules_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fits");
    const struct {
        const char* type;
        QList<const char*> matching;
        // A head the rule must refuse, often close to a fitting one: OGG fits 4f676753 (OggS) and
        // refuses 4f676758 (OggX). AVI and WAV swap heads, since both begin with RIFF and differ
        // from offset 8 on.
        const char* other;
    } rules[] = {
        {"MP3", {"494433040000"}, "52494646"},
        {"OGG", {"4f67675300"}, "4f67675800"},
        {"AVI", {"52494646000000004156492000"}, "52494646000000005741564500"},
        {"WAV", {"52494646000000005741564500"}, "52494646000000004156492000"},
        {"FLAC", {"664c6143"}, "664c6158"},
        {"APE", {"4d41432096"}, "4d41430096"},
        {"WEBM",
         {"1a45dfa39f4286810142f7810142f2810442f381084282847765626d"},
         "1a45dfa39f4286810142f7810142f28104428288"},
        {"MP4", {"0000002066747970"}, "000000206d6f6f76"},
        {"FLV", {"464c5601"}, "464c5701"},
        {"SWF", {"465753", "535746", "435753"}, "5a5753"},
        {"PDF", {"255044462d"}, "2550445825"},
        {"JPG", {"ffd8ffe0"}, "ffd800e0"},
        {"JPEG", {"ffd8ffdb"}, "ffd9ffdb"},
        {"TGA", {"0000020000", "0000100000"}, "0000030000"},
        {"PNG", {"89504e470d0a1a0a00"}, "89504e470d0a1a0000"},
        {"GIF", {"474946383961", "474946383761"}, "474946383861"},
        {"BMP", {"424d00"}, "424e00"},
        {"PCX", {"0a05"}, "0b05"},
        {"TIFF", {"4d4d002a", "49492a00", "492049"}, "4d4d2a00"},
        {"TIF", {"4d4d002a", "49492a00", "492049"}, "49492b00"},
        {"ICO", {"0000010001002020"}, "0000010002002020"},
        {"CUR", {"0000020001002020"}, "0000010001002020"},
        {"PPTX", {"504b0304"}, "504b0506"},
        {"PPT", {"d0cf11e0a1b11ae1"}, "d0cf11e0a1b11ae0"},
        {"DOC", {"d0cf11e0a1b11ae1", "0d444f43", "cf11e0a1b11ae100", "dba52d00"}, "0d444f44"},
        {"DOCX", {"504b030414"}, "504b0708"},
        {"XLS", {"d0cf11e0a1b11ae1"}, "d0cf11e0a1b11a00"},
        {"XLSX", {"504b0304"}, "504b0303"},
        {"WMV", {"3026b2758e66cf11"}, "3026b2758e66cf10"},
        {"WMA", {"3026b2758e66cf11a6"}, "3126b2758e66cf11"},
        {"ZOZU", {"504b0304", "504b0506", "504b0708"}, "504b0102"},
        {"EPUB", {"504b0304", "504b0506", "504b0708"}, "504b0000"},
        {"ZAV", {"5a4156", "005a4156"}, "00005a4156"},
        {"EPS", {"c5d0d3c6", "252150532d41646f6265"}, "252150532d41646e"},
    };
    // Adding or dropping an entry fails here until the count is changed too. QCOMPARE returns on
    // failure, before any row is added.
    QCOMPARE(int(std::size(rules)), 34);
    for (const auto& rule : rules) {
        int i = 0;
        for (const char* hex : rule.matching)
            QTest::addRow("%s fits %d", rule.type, i++)
                << QString::fromLatin1(rule.type) << QByteArray::fromHex(hex) << true;
        QTest::addRow("%s other", rule.type)
            << QString::fromLatin1(rule.type) << QByteArray::fromHex(rule.other) << false;
    }
    QTest::newRow("type without rule") << QStringLiteral("MKV") << QByteArray("anything") << true;
    QTest::newRow("empty type") << QString() << QByteArray("anything") << true;
    // A type that is not found would be accepted like MKV above, so the expected false proves that
    // "flac" reached the FLAC rule, which then refused the X.
    QTest::newRow("lower-case type finds its rule") << QStringLiteral("flac") << QByteArray("fLaX") << false;
}

void TestSignatureTable::builtInRules()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fits);
    QCOMPARE(CheckData(bytes, type), fits);
    // The getters report what the call above left in the table. The type comes back as it was
    // passed: "flac" does not turn into "FLAC".
    QCOMPARE(TSignatureTable::Instance().GetCurrentType(), type);
    QCOMPARE(TSignatureTable::Instance().GetData(), bytes);
}

void TestSignatureTable::mpegFrameTest_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fits");
    const QByteArray frame = QByteArray::fromHex("fffb90c400");
    QTest::newRow("file: ID3") << QStringLiteral("song.mp3") << QString() << QByteArray("ID3\x04") << true;
    QTest::newRow("file: frame FF FB") << QStringLiteral("song.mp3") << QString() << frame << true;
    // An MPEG frame starts with eleven set bits. After FF, the byte E3 is 11100011 in binary and
    // completes them; D0 in the next row is 11010000 and does not.
    QTest::newRow("file: frame FF E3") << QStringLiteral("song.mp3") << QString() << QByteArray::fromHex("ffe3")
                                       << true;
    QTest::newRow("file: FF D0") << QStringLiteral("song.mp3") << QString() << QByteArray::fromHex("ffd0") << false;
    QTest::newRow("file: RIFF") << QStringLiteral("song.mp3") << QString() << QByteArray("RIFF") << false;
    QTest::newRow("file: upper-case suffix") << QStringLiteral("SONG.MP3") << QString() << frame << true;
    // For files the frame test follows the suffix, not the given type: the same bytes fit as
    // song.mp3 but fail as song.bin with type MP3.
    QTest::newRow("file: type MP3, suffix bin")
        << QStringLiteral("song.bin") << QStringLiteral("MP3") << frame << false;
    QTest::newRow("file: frame in a wav") << QStringLiteral("song.wav") << QString() << frame << false;
    QTest::newRow("data: MP3") << QString() << QStringLiteral("MP3") << frame << true;
    // For data the frame test depends on the exact spelling "MP3". The rule lookup ignores case,
    // which is why the next row still fits through its ID3 tag.
    QTest::newRow("data: mp3 skips the frame test") << QString() << QStringLiteral("mp3") << frame << false;
    QTest::newRow("data: mp3 with ID3") << QString() << QStringLiteral("mp3") << QByteArray("ID3\x03") << true;
    QTest::newRow("data: one byte") << QString() << QStringLiteral("MP3") << QByteArray::fromHex("ff") << false;
}

void TestSignatureTable::mpegFrameTest()
{
    QFETCH(QString, fileName);
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fits);
    if (fileName.isEmpty()) {
        QCOMPARE(CheckData(bytes, type), fits);
        return;
    }
    QVERIFY(WriteAll(Path(fileName), bytes));
    // Drops the bytes an earlier row left in the shared table, so that the file alone decides.
    TSignatureTable::Instance().SetData(QByteArray());
    QCOMPARE(TSignatureTable::Instance().VerifyFileType(Path(fileName), type), fits);
}

// The WEBM rows walk up to the limit of a four-byte term at offset 24, which needs 28 bytes: 10,
// 24 and 26 bytes fail, 28 fit. The x filler shows that the first 24 bytes do not matter to the
// data check.
void TestSignatureTable::dataBranchLimits_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fits");
    QTest::newRow("offset beyond the data") << QStringLiteral("WEBM") << QByteArray(10, 'x') << false;
    QTest::newRow("offset at the end of the data") << QStringLiteral("WEBM") << QByteArray(24, 'x') << false;
    QTest::newRow("data shorter than the term") << QStringLiteral("WEBM") << QByteArray(24, 'x') + "we" << false;
    QTest::newRow("data just long enough") << QStringLiteral("WEBM") << QByteArray(24, 'x') + "webm" << true;
    QTest::newRow("empty data") << QStringLiteral("OGG") << QByteArray() << false;
    QTest::newRow("empty data, type without rule") << QStringLiteral("MKV") << QByteArray() << true;
    QTest::newRow("ZAV at 0") << QStringLiteral("ZAV") << QByteArray("ZAV\x0e") << true;
    QTest::newRow("ZAV at 1") << QStringLiteral("zav") << QByteArray("\x01ZAV") << true;
}

void TestSignatureTable::dataBranchLimits()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fits);
    QCOMPARE(CheckData(bytes, type), fits);
}

void TestSignatureTable::fileChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("fits");
    QTest::newRow("suffix gives the type") << QStringLiteral("clip.wav") << QString() << true;
    QTest::newRow("type given") << QStringLiteral("clip.wav") << QStringLiteral("AVI") << false;
    QTest::newRow("type without rule") << QStringLiteral("clip.wav") << QStringLiteral("MKV") << true;
    QTest::newRow("symbolic link") << QStringLiteral("link.wav") << QString() << false;
    QTest::newRow("empty file") << QStringLiteral("empty.wav") << QString() << false;
    // MKV has no rule and empty data of that type is accepted in dataBranchLimits, but for files
    // an empty or missing one is refused even so.
    QTest::newRow("empty file, type without rule") << QStringLiteral("empty.mkv") << QString() << false;
    QTest::newRow("missing file") << QStringLiteral("missing.mkv") << QStringLiteral("MKV") << false;
}

void TestSignatureTable::fileChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(bool, fits);
    // The length is spelled out because the head contains zero bytes; without it QByteArray would
    // stop after the fifth byte. It adds up as 4 for RIFF, 4 for the size, 4 for WAVE and 4 for
    // "fmt ".
    QVERIFY(WriteAll(Path(QStringLiteral("clip.wav")), QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)));
    QVERIFY(WriteAll(Path(QStringLiteral("empty.wav")), QByteArray()));
    QVERIFY(WriteAll(Path(QStringLiteral("empty.mkv")), QByteArray()));
    // QFile::link does not replace an existing entry, so from the second row on this call returns
    // false and the link of the first row stays in use.
    QFile::link(Path(QStringLiteral("clip.wav")), Path(QStringLiteral("link.wav")));
    QCOMPARE(TSignatureTable::Instance().VerifyFileType(Path(name), type), fits);
}

void TestSignatureTable::filesMadeByFfmpeg_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("fits");
    const QStringList audio;
    const QStringList video{QStringLiteral("--video"), QStringLiteral("64x48")};
    for (const char* name : {"a.mp3", "a.ogg", "a.wav", "a.flac", "a.wma"})
        QTest::newRow(name) << QString::fromLatin1(name) << audio << QString() << true;
    // Without an ID3 tag the frame test has to accept the file. The name must differ from a.mp3,
    // or the tagged clip would be reused.
    QTest::newRow("mp3 without ID3") << QStringLiteral("frame.mp3") << QStringList{QStringLiteral("--no-id3")}
                                     << QString() << true;
    for (const char* name : {"v.webm", "v.mp4", "v.avi", "v.flv", "v.swf", "v.wmv"})
        QTest::newRow(name) << QString::fromLatin1(name) << video << QString() << true;
    QTest::newRow("wav as AVI") << QStringLiteral("a.wav") << audio << QStringLiteral("AVI") << false;
    QTest::newRow("avi as WAV") << QStringLiteral("v.avi") << video << QStringLiteral("WAV") << false;
    QTest::newRow("ogg as MP3") << QStringLiteral("a.ogg") << audio << QStringLiteral("MP3") << false;
    QTest::newRow("mp4 as WEBM") << QStringLiteral("v.mp4") << video << QStringLiteral("WEBM") << false;
    QTest::newRow("matroska as WEBM") << QStringLiteral("v.mkv") << video << QStringLiteral("WEBM") << false;
}

void TestSignatureTable::filesMadeByFfmpeg()
{
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(QString, type);
    QFETCH(bool, fits);
    // Clips are kept by name alone: "wav as AVI" takes the a.wav of an earlier row, or makes it
    // when run by itself. Rows with the same name therefore need the same options.
    const QString path = QFileInfo::exists(Path(name)) ? Path(name) : MakeClip(name, options);
    QVERIFY2(!path.isEmpty(), "make_media.py failed");
    if (name.endsWith(QLatin1String(".webm"))) {
        // EBML head with a one-byte size, then version elements, then DocType "webm" at 24.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(28);
        QCOMPARE(head.left(5).toHex(), QByteArray("1a45dfa39f"));
        // 42 82 is the id of DocType and 84 its size, four bytes. They fill 21 to 23, which puts
        // the text at 24, where the WEBM rule looks. A changed layout fails here, with a clearer
        // cause than the check below.
        QCOMPARE(head.mid(21, 3).toHex(), QByteArray("428284"));
        QCOMPARE(head.mid(24), QByteArray("webm"));
    }
    QCOMPARE(TSignatureTable::Instance().VerifyFileType(path, type), fits);
}

void TestSignatureTable::ruleLanguage_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fits");
    const QByteArray abc("abc");
    QTest::newRow("lone )") << QStringLiteral(")") << false << abc << false;
    QTest::newRow("second )") << QStringLiteral("([0,'a']))") << false << abc << false;
    QTest::newRow("bare word") << QStringLiteral("abc") << false << abc << false;
    QTest::newRow("word glued to (") << QStringLiteral("a( [0,'a']") << false << abc << false;
    QTest::newRow("empty rule") << QString() << false << abc << false;
    // Empty text is refused, while h'zz' below, which holds no hex digits, parses and leaves an
    // empty pattern that fits.
    QTest::newRow("empty quotes") << QStringLiteral("[0, '']") << false << abc << false;
    QTest::newRow("offset not a number") << QStringLiteral("[x, 'a']") << false << abc << false;
    QTest::newRow("operator alone") << QStringLiteral("&&") << false << abc << false;
    QTest::newRow("term and a dangling &&") << QStringLiteral("[0,'a'] &&") << true << abc << true;
    QTest::newRow("unclosed (") << QStringLiteral("( [0,'a']") << true << abc << true;
    // [1,'b'] alone would fit "abc", so the false result shows that the first term still counts.
    QTest::newRow("two terms without operator") << QStringLiteral("[0,'x'] [1,'b']") << true << abc << false;
    QTest::newRow("no spaces") << QStringLiteral("[0,'a']&&[1,'b']") << true << abc << true;
    QTest::newRow("spaces inside brackets") << QStringLiteral("[ 1 , 'b c' ]") << true << QByteArray("ab c") << true;
    QTest::newRow("hex without digits") << QStringLiteral("[0, h'zz']") << true << abc << true;
    // The missing digit is filled in on the left, so abc reads as the bytes 0A BC. The capital H
    // is accepted too.
    QTest::newRow("odd hex digits") << QStringLiteral("[0, H'abc']") << true << QByteArray::fromHex("0abc") << true;
    QTest::newRow("hex skips other characters") << QStringLiteral("[0, h'61 6-2']") << true << abc << true;
    // The quote in the middle does not end the text, which is the four characters it's. The next
    // row offers three bytes and is too short.
    QTest::newRow("quote inside the text") << QStringLiteral("[0, 'it's']") << true << QByteArray("it's") << true;
    QTest::newRow("quote inside, shorter file") << QStringLiteral("[0, 'it's']") << true << QByteArray("its") << false;
    // The number does not fit into 32 bits and becomes 0, where "abc" has its a.
    QTest::newRow("offset too large reads 0") << QStringLiteral("[99999999999, 'a']") << true << abc << true;
    QTest::newRow("offset past the file") << QStringLiteral("[10, 'a']") << true << abc << false;
    QTest::newRow("UTF-8 text") << QStringLiteral("[0, '\u00e9']") << true << QByteArray("\xc3\xa9") << true;
    QTest::newRow("not") << QStringLiteral("![0,'x']") << true << abc << true;
    QTest::newRow("not not") << QStringLiteral("!![0,'a']") << true << abc << true;
    QTest::newRow("parentheses") << QStringLiteral("!([0,'a'] && [1,'b'])") << true << abc << false;
}

void TestSignatureTable::ruleLanguage()
{
    QFETCH(QString, rule);
    QFETCH(bool, parses);
    QFETCH(QByteArray, content);
    QFETCH(bool, fits);
    // Parse hands over a raw pointer that the test owns from here on; null means the rule did not
    // parse. For rows that expect null, content and fits are not used.
    std::unique_ptr<TMatchRegurBase> tree(TSignatureRuleParser().Parse(rule));
    QCOMPARE(bool(tree), parses);
    if (!tree)
        return;
    const QString probe = Path(QStringLiteral("probe.bin"));
    QVERIFY(WriteAll(probe, content));
    QCOMPARE(tree->Match(probe), fits);
}

void TestSignatureTable::precedence_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fits");
    // The root is the operator that binds last, which the result alone may not tell. The rule a &&
    // b || c && d below is also true when grouped strictly from left to right, but its root would
    // then be And.
    QTest::addColumn<int>("rootOperation");
    // Each content tells the stated grouping from the other one.
    QTest::newRow("a && !b || c is (a && !b) || c") << QStringLiteral("[0,'x'] && ![1,'b'] || [2,'c']")
                                                    << QByteArray("abc") << true << int(TCombiMatchRegur::CO_Or);
    QTest::newRow("a || b && c is a || (b && c)")
        << QStringLiteral("[0,'a'] || [1,'x'] && [2,'z']") << QByteArray("abc") << true << int(TCombiMatchRegur::CO_Or);
    QTest::newRow("!a && b is (!a) && b")
        << QStringLiteral("![0,'a'] && [1,'b']") << QByteArray("xbc") << true << int(TCombiMatchRegur::CO_And);
    QTest::newRow("a && b || c && d") << QStringLiteral("[0,'a'] && [1,'x'] || [2,'c'] && [0,'a']") << QByteArray("abc")
                                      << true << int(TCombiMatchRegur::CO_Or);
    // The group makes the result false, as x fails. Without the parentheses c alone would make it
    // true.
    QTest::newRow("parentheses first") << QStringLiteral("[0,'x'] && ([1,'b'] || [2,'c'])") << QByteArray("abc")
                                       << false << int(TCombiMatchRegur::CO_And);
}

void TestSignatureTable::precedence()
{
    QFETCH(QString, rule);
    QFETCH(QByteArray, content);
    QFETCH(bool, fits);
    QFETCH(int, rootOperation);
    std::unique_ptr<TMatchRegurBase> tree(TSignatureRuleParser().Parse(rule));
    QVERIFY(tree);
    // The rules of this test all contain a binary operator, so the root must be a combining node.
    // For another node type the cast gives null and the next check ends the row.
    auto* root = dynamic_cast<TCombiMatchRegur*>(tree.get());
    QVERIFY(root);
    QCOMPARE(root->GetOperation(), rootOperation);
    const QString probe = Path(QStringLiteral("probe.bin"));
    QVERIFY(WriteAll(probe, content));
    QCOMPARE(tree->Match(probe), fits);
}

QTEST_GUILESS_MAIN(TestSignatureTable)
#include "TestSignatureTable.moc"
