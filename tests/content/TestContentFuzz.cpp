// A bounded random-mutation run over generated containers: the header library and both readers
// must refuse or read every mutant without a crash, a hang or (in a sanitizer build) a memory
// or undefined-behaviour fault. TAVELO_TEST_CONTENT_FUZZ_RUNS sets the number of mutants per kind.
#include "content/TZAVDigitalFileManager.h"
#include "content/TZavReader.h"
#include "content/TZozuReader.h"
#include "content/ZavHeader.h"
#include "content/ZipMemberSource.h"
#include "tests/content/TContentFixtures.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <random>
#include <vector>

namespace {

// The pointer borrows the string's own zero-terminated UTF-16 buffer, so it holds only while s
// lives unchanged.
const ZavWChar* wide(const QString& s)
{
    return reinterpret_cast<const ZavWChar*>(s.utf16());
}

// Unset, non-numeric, zero and negative values all fall back to 150, so a bad setting cannot leave
// the loops with no mutants at all.
int runs()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TAVELO_TEST_CONTENT_FUZZ_RUNS", &ok);
    return ok && n > 0 ? n : 150;
}

// Offsets where the header keeps lengths, counts and places.
const int kHotSpots[] = {4,    5,    1055, 1068, 1072, 1076, 1080, 1088, 1091,
                         2118, 2120, 2140, 2144, 2148, 2156, 2164, 2168, 2172};
// Several values stand on either side of a limit, such as 0xFFFF and 0x10000 for 16 bits or
// 0x7FFFFFFF and 0x80000000 for a signed 32-bit number, where a wrong comparison or a sign change
// would show.
const quint32 kValues[] = {0,    1,    2,      13,     14,      999,        1000,       1051,       1052,      1100,
                           1312, 1313, 0x7FFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};

// Damages good data in a repeatable way. The generator gives the same sequence for the same seed,
// and the tests seed it from the loop index, so within one build a failing mutant can be made
// again from its index alone.
class TMutator
{
public:
    explicit TMutator(unsigned seed) : m_rng(seed) {}

    // Gives 0 to n - 1. The guard avoids a division by zero for n = 0, and the unsigned remainder
    // cannot become negative.
    int Below(int n) { return n <= 0 ? 0 : int(m_rng() % unsigned(n)); }

    // Applies one to six edits, each to the result of the one before, so offsets in spots may have
    // shifted or vanished by the time they are used. The data is passed by value and the caller's
    // seed stays intact. The loop ends early once an edit has emptied the data, because an edit
    // such as the single-byte one needs a byte to index.
    QByteArray Mutate(QByteArray bytes, const QList<int>& spots)
    {
        const int steps = 1 + Below(6);
        for (int i = 0; i < steps && !bytes.isEmpty(); ++i) {
            switch (Below(6)) {
            case 0:
                bytes[Below(bytes.size())] = char(m_rng());
                break;
            case 1:
            // Two labels share this edit, so it is drawn twice as often as each other one. Adding
            // 0 to 3 to a spot lets the value also straddle the field that starts there.
            case 2: {
                const int at = spots.isEmpty() ? Below(bytes.size()) : spots[Below(spots.size())] + Below(4);
                const quint32 v = kValues[Below(int(sizeof kValues / sizeof *kValues))];
                // The byte order is drawn anew for each byte. For 1052, which is 0x41C, four
                // little-endian draws write 1C 04 00 00, four big-endian draws write 00 00 04 1C,
                // and mixed draws give other numbers. The bound drops bytes past the end, which a
                // spot can reach after a truncation.
                for (int b = 0; b < 4 && at + b < bytes.size(); ++b)
                    bytes[at + b] = char((Below(2) ? v >> (8 * b) : v >> (24 - 8 * b)) & 0xFF);
                break;
            }
            case 3:
                // The new length is at most one less than the old, so this edit shortens the data
                // each time and may empty it.
                bytes.truncate(Below(bytes.size()));
                break;
            case 4:
                bytes.remove(Below(bytes.size()), 1 + Below(16));
                break;
            default:
                // Copies up to 40 bytes to another place, so what follows moves while lengths and
                // offsets stored elsewhere stay as they were.
                bytes.insert(Below(bytes.size()), bytes.mid(Below(bytes.size()), 1 + Below(40)));
                break;
            }
        }
        return bytes;
    }

private:
    std::mt19937 m_rng;
};

// The results are not looked at, since a mutant may rightly give anything. What counts is that
// each call returns, whatever the one before it made of the same file.
void readEveryHeaderField(const QString& path)
{
    unsigned char buf[512];
    ZavEntry entry;
    // Static, to keep a thousand entries off the stack. The contents therefore carry over from one
    // mutant to the next.
    static ZavEntry entries[1000];
    uint16_t version = 0;
    getZAVBookNameW(wide(path), buf);
    getZAVPublishingW(wide(path), buf);
    getZAVGUIDW(wide(path), buf);
    getZAVPrefixNoW(wide(path));
    getZAVLanguageVersionW(wide(path), &version);
    getZAVLanguageVersionNameW(wide(path), buf);
    getZAVList2148W(wide(path), buf);
    getZAVList2156W(wide(path), buf);
    getZAVList2172W(wide(path), buf);
    getZAVCoverW(wide(path), &entry);
    getZAVEntry1080W(wide(path), &entry);
    getZAVByte1091W(wide(path));
    getZAVValue2118W(wide(path));
    getZAVPageCountW(wide(path));
    // The seed has two pages, so some of these four indices name no page of it.
    for (int i = 0; i < 4; ++i)
        getZAVPageImageW(wide(path), i, &entry);
    getZAVPageEntriesW(wide(path), entries);
    // Starts as null so that the free below never gets an indeterminate pointer when the call
    // leaves it untouched.
    ZavHotlink* list = nullptr;
    getZAVHotlinks(wide(path), &list);
    freeZAVHotlinks(list);
    char code[6];
    int length = 0, count = 0;
    ZavCodeRange64 ranges[10];
    getZAVServerCodeW(wide(path), code, &length, &count, ranges);
    char isli[25] = {};
    getISLIFlagCodeW(wide(path), isli);
    ZavHeaderInfo info;
    getZAVHeaderInfoW(wide(path), &info);
}

// Takes a reader through a typical life: load extras, look up, close, release. Null is accepted
// because a mutant may be refused. The reader goes back to the manager last and must not be used
// by the caller afterwards.
void useReader(TZAVDigitalFileReader* reader, const QString& code)
{
    if (!reader)
        return;
    if (TZavReader* zav = dynamic_cast<TZavReader*>(reader)) {
        zav->LoadHotLinks();
        zav->GetImageThroughPage(1);
        zav->ExtractCover();
    }
    THotAreaPageNode page;
    TZAVDigitalFileManager::Instance()->FindHotAreaPage(reader, code, &page);
    reader->GetResources(code);
    reader->Close();
    TZAVDigitalFileManager::Instance()->ReleaseReader(reader);
}

bool writeZip(const QString& path, const QList<QPair<QByteArray, QByteArray>>& members)
{
    int error = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const auto& m : members) {
        // The final 0 leaves the buffer with the caller: libzip only borrows it and reads it when
        // the archive is closed, so members must live until then.
        zip_source_t* s = zip_source_buffer(z, m.second.constData(), zip_uint64_t(m.second.size()), 0);
        const zip_int64_t index = s ? zip_file_add(z, m.first.constData(), s, ZIP_FL_OVERWRITE) : -1;
        // After a successful add the archive owns the source. After a failed one it still belongs
        // to this function, which frees it before dropping the archive unwritten.
        if (index < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
        // Stored without compression, the members lie in the archive byte for byte, so an edit to
        // the archive changes their content directly instead of breaking a packed stream.
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // The file is written only here, so this result decides whether the archive exists.
    return zip_close(z) == 0;
}

} // namespace

// Qt Test runs initTestCase first, which fills the byte arrays below with good seeds. The other
// slots only copy from them, so each mutant starts from intact data and the slots do not depend on
// each other.
class TestContentFuzz : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void zavMutants();
    void hotlinkBytes();
    void zozuDescriptionMutants();
    void zozuArchiveMutants();

private:
    QTemporaryDir m_dir;
    QByteArray m_zav;
    QList<int> m_zavSpots;
    QByteArray m_resources;
    QByteArray m_extendInfo;
    QByteArray m_image;
};

void TestContentFuzz::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const QJsonObject png{
        {QStringLiteral("png"), QJsonObject{{QStringLiteral("width"), 3}, {QStringLiteral("height"), 2}}}};
    const QJsonArray path{QJsonArray{QJsonArray{0, 1, 2, 3, 4, 5, 6}, QJsonArray{0, -7, 8, -9, 10, 11, 12}}};
    // The seed has a cover, two pages, ranges and a hotlink on each page, so the mutants have
    // bytes to damage in each of these parts.
    const QJsonObject zav{
        {QStringLiteral("service_code"), QStringLiteral("000002")},
        {QStringLiteral("ranges"), QJsonArray{QJsonArray{1, 2}, QJsonArray{3, 4}}},
        {QStringLiteral("cover"), png},
        {QStringLiteral("pages"), QJsonArray{png, png}},
        {QStringLiteral("hotlinks"),
         QJsonArray{
             QJsonObject{{QStringLiteral("id"), 1}, {QStringLiteral("page"), 1}, {QStringLiteral("paths"), path}},
             QJsonObject{{QStringLiteral("id"), 2}, {QStringLiteral("page"), 2}, {QStringLiteral("paths"), path}}}}};
    const QString zavPath = m_dir.filePath(QStringLiteral("seed.zav"));
    QJsonObject layout;
    QVERIFY(TContentFixtures::MakeZav(zavPath, zav, {}, &layout));
    m_zav = TContentFixtures::ReadFile(zavPath);
    for (int spot : kHotSpots)
        m_zavSpots.append(spot);
    // The places of these blocks depend on the generated content, so they come from the layout and
    // not from fixed offsets. Every second byte of the first 64 gives 32 more spots. hotlinkBytes
    // relies on the first of them coming right after the kHotSpots entries.
    const int block = layout.value(QStringLiteral("page_block")).toInt();
    for (int at = block; at < block + 64; at += 2)
        m_zavSpots.append(at);
    m_zavSpots.append(layout.value(QStringLiteral("service_block")).toInt() + 15);

    const QJsonObject point{{QStringLiteral("x1"), 1}, {QStringLiteral("y3"), 2}};
    // One code joins the link, the hotlink and the lookups in the tests below, and "r" joins the
    // link to its resource, so a lightly damaged mutant can still be followed from code to
    // resource.
    const QJsonObject zozu{
        {QStringLiteral("links"), QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("123456789000001")},
                                                         {QStringLiteral("refs"), QJsonArray{QStringLiteral("r")}}}}},
        {QStringLiteral("resources"), QJsonArray{QJsonObject{{QStringLiteral("UUID"), QStringLiteral("r")},
                                                             {QStringLiteral("Path"), QStringLiteral("a.mp3")}}}},
        {QStringLiteral("extend"),
         QJsonObject{
             {QStringLiteral("pages"),
              QJsonArray{QJsonObject{
                  {QStringLiteral("pageno"), 1},
                  {QStringLiteral("img"),
                   QJsonObject{{QStringLiteral("path"), QStringLiteral("p.png")}, {QStringLiteral("data"), png}}},
                  {QStringLiteral("hotlinks"),
                   QJsonArray{QJsonObject{{QStringLiteral("code"), QStringLiteral("123456789000001")},
                                          {QStringLiteral("paths"), QJsonArray{QJsonArray{point, point}}}}}}}}}}}};
    const QString zozuPath = m_dir.filePath(QStringLiteral("seed.zozu"));
    QVERIFY(TContentFixtures::MakeZozu(zozuPath, zozu));
    QVERIFY(TZozuReader::ReadMember(zozuPath, QStringLiteral("ZOZU/ZAVCode_Resources.xml"), 1 << 20, &m_resources));
    QVERIFY(TZozuReader::ReadMember(zozuPath, QStringLiteral("ZOZU/ExtendInfo.xml"), 1 << 20, &m_extendInfo));
    QVERIFY(TZozuReader::ReadMember(zozuPath, QStringLiteral("ZOZU/p.png"), 1 << 20, &m_image));
    // The mutants log refusals by the thousand; they are not what this test looks at.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

void TestContentFuzz::zavMutants()
{
    const QString path = m_dir.filePath(QStringLiteral("mutant.zav"));
    // One reader takes all mutants in turn, so anything left over from one file meets the next.
    // The calls after Load run even when it refused the file.
    TZavReader reused;
    for (int i = 0; i < runs(); ++i) {
        // Braces are needed: with round brackets this line would declare a function that takes an
        // unsigned i.
        TMutator mutator{unsigned(i)};
        // The file is rewritten under the same name on each round, after the readers of the round
        // before were closed.
        QVERIFY(TContentFixtures::WriteFile(path, mutator.Mutate(m_zav, m_zavSpots)));
        readEveryHeaderField(path);
        reused.Load(path);
        reused.LoadHotLinks();
        QMap<int, THotAreaPageNode> pages;
        reused.GetPageMap(&pages);
        reused.Close();
        useReader(TZAVDigitalFileManager::Instance()->CreateReader(path), QStringLiteral("000000000000001"));
    }
}

void TestContentFuzz::hotlinkBytes()
{
    // The index equals the number of kHotSpots entries, 18, and so picks the start of the page
    // block that initTestCase added next. The bytes from 24 past that start go straight to the
    // parser, without a file or header around them.
    const int block = m_zavSpots.at(int(sizeof kHotSpots / sizeof *kHotSpots));
    const QByteArray records = m_zav.mid(block + 8 + 16);
    for (int i = 0; i < runs() * 4; ++i) {
        TMutator mutator{unsigned(i)};
        const QByteArray mutant = mutator.Mutate(records, {});
        // An allocation of exactly the record bytes: a QByteArray's closing zero would hide a
        // read one byte past them from the address sanitizer.
        const std::vector<unsigned char> bytes(mutant.begin(), mutant.end());
        ZavHotlink* list = nullptr;
        // The third argument runs from 1 to 70000 and so passes the 16-bit limit of 65535. The
        // mutant may be empty, in which case the length is 0.
        parseZAVHotlinks(bytes.data(), bytes.size(), unsigned(1 + mutator.Below(70000)), &list);
        freeZAVHotlinks(list);
    }
}

void TestContentFuzz::zozuDescriptionMutants()
{
    const QString path = m_dir.filePath(QStringLiteral("mutant.zozu"));
    TZozuReader reused;
    for (int i = 0; i < runs(); ++i) {
        // The offset gives this test seeds of its own, apart from those of the archive test, for
        // runs of up to 100000 mutants.
        TMutator mutator(unsigned(i) + 100000u);
        // Of three rounds one damages both descriptions, one only the resources and one only the
        // extend info, so that a fault in one does not always hide the other. The image is damaged
        // in each fourth round. The pad keeps the archive above 2048 bytes even when the other
        // members shrink to nothing.
        const QList<QPair<QByteArray, QByteArray>> members{
            {"ZOZU/ZAVCode_Resources.xml", i % 3 == 2 ? m_resources : mutator.Mutate(m_resources, {})},
            {"ZOZU/ExtendInfo.xml", i % 3 == 1 ? m_extendInfo : mutator.Mutate(m_extendInfo, {})},
            {"ZOZU/p.png", i % 4 ? m_image : mutator.Mutate(m_image, {})},
            {"ZOZU/pad", QByteArray(2048, 'p')}};
        QVERIFY(writeZip(path, members));
        reused.Load(path);
        QMap<int, THotAreaPageNode> pages;
        reused.GetPageMap(&pages);
        // The second call repeats the first on a loaded reader and with a map that may already
        // hold pages.
        reused.GetPageMap(&pages);
        reused.GetResources(QStringLiteral("123456789000001"));
        reused.GetResource(QStringLiteral("r"));
        useReader(TZAVDigitalFileManager::Instance()->CreateReader(path), QStringLiteral("123456789000001"));
    }
}

void TestContentFuzz::zozuArchiveMutants()
{
    const QString seed = m_dir.filePath(QStringLiteral("seed2.zozu"));
    QVERIFY(writeZip(seed, {{"ZOZU/ZAVCode_Resources.xml", m_resources},
                            {"ZOZU/ExtendInfo.xml", m_extendInfo},
                            {"ZOZU/p.png", m_image},
                            {"ZOZU/pad", QByteArray(2048, 'p')}}));
    const QByteArray archive = TContentFixtures::ReadFile(seed);
    QList<int> spots;
    // The records of a zip file begin with "PK", so each match is taken as a record start: one at
    // 0 gives the spots 4, 8, 14 and so on up to 42. Matches near the end can give spots past it,
    // which Mutate tolerates.
    for (int at = archive.indexOf("PK"); at >= 0; at = archive.indexOf("PK", at + 1))
        for (int field : {4, 8, 14, 18, 22, 26, 28, 30, 42})
            spots.append(at + field);
    const QString path = m_dir.filePath(QStringLiteral("mutant2.zozu"));
    char buffer[4096];
    for (int i = 0; i < runs(); ++i) {
        TMutator mutator(unsigned(i) + 200000u);
        QVERIFY(TContentFixtures::WriteFile(path, mutator.Mutate(archive, spots)));
        for (const char* name : {"ZOZU/ZAVCode_Resources.xml", "ZOZU/ExtendInfo.xml", "ZOZU/p.png"}) {
            ZipMemberSource source;
            if (ZipMemberOpen(path.toUtf8().constData(), name, &source) == 0) {
                // Reads to the end or to the first error. The seek to the middle then tries going
                // back after that, and its read runs whatever the seek returned.
                while (ZipMemberRead(&source, buffer, sizeof buffer) > 0) {
                }
                ZipMemberSeek(&source, source.size / 2);
                ZipMemberRead(&source, buffer, sizeof buffer);
            }
            // Stands outside the condition, so it also runs after a failed open.
            ZipMemberClose(&source);
        }
        useReader(TZAVDigitalFileManager::Instance()->CreateReader(path), QStringLiteral("123456789000001"));
    }
}

// No application object is created. The generators are awaited with blocking calls, which need no
// event loop.
QTEST_APPLESS_MAIN(TestContentFuzz)
#include "TestContentFuzz.moc"
