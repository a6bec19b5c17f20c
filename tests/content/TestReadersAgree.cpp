// The main program's container readers and libmediavault's read the same files: run both over
// every shared container fixture (the edge files of their rules among them) and compare what
// they find: whether the file is taken, its identity and code layout, the media of each code of
// a ".zozu" file and the hot-area outlines of a ".zav" file.
#include "content/TZavReader.h"
#include "content/TZozuReader.h"
#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/containers/ZAVMediaFile.h"
#include "libzavx-universal/containers/ZOZUMediaFile.h"

#include <QDir>
#include <QtTest>

#include <fstream>
#include <memory>

namespace {

// "name" of the bytes "CLIP:name:…" at offset of the file at path; empty when they are not a clip.
QString clipAt(const std::string& path, uint64_t offset)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(offset));
    char head[64] = {};
    in.read(head, sizeof head);
    const QByteArray bytes(head, int(in.gcount()));
    if (!bytes.startsWith("CLIP:"))
        return QString();
    return QString::fromLatin1(bytes.mid(5, bytes.indexOf(':', 5) - 5));
}

QString clipOf(const QByteArray& bytes)
{
    if (!bytes.startsWith("CLIP:"))
        return QString();
    return QString::fromLatin1(bytes.mid(5, bytes.indexOf(':', 5) - 5));
}

std::unique_ptr<ZAVAbstractMediaFile> libraryFile(const QString& path)
{
    ZAVFile file(path.toStdString());
    if (path.endsWith(QLatin1String(".zozu")))
        return std::make_unique<ZozuFile>(std::move(file));
    return std::make_unique<ZavFile>(std::move(file));
}

std::unique_ptr<TZAVDigitalFileReader> programReader(const QString& path)
{
    if (path.endsWith(QLatin1String(".zozu")))
        return std::make_unique<TZozuReader>();
    return std::make_unique<TZavReader>();
}

QStringList libraryRanges(const ZAVAbstractMediaFile& file)
{
    QStringList out;
    for (int64_t bound : file.getCodeRanges())
        out << QString::number(bound);
    return out;
}

QStringList programRanges(const TZavContentInfo& info)
{
    QStringList out;
    for (const TZavCodeRange& range : info.codeRanges)
        out << QString::number(range.start.toLongLong()) << QString::number(range.end.toLongLong());
    return out;
}

// The clip each code of a ".zozu" file plays, as the library resolves it.
QStringList libraryMedia(ZAVAbstractMediaFile& file)
{
    std::vector<std::string> suffixes;
    file.getSuffixes(suffixes);
    QStringList out;
    for (const std::string& suffix : suffixes) {
        const std::string code = file.getPrefixCode() + suffix;
        EntryInfo entry;
        const bool found = file.getNormalEntryInfo(code, entry);
        out << QString::fromStdString(code) + QLatin1Char('=')
                   + (found ? clipAt(entry.containerPath, entry.offset) : QStringLiteral("-"));
    }
    return out;
}

// The same from the program's links: the first linked resource that exists, read from its member.
QStringList programMedia(TZozuReader& reader, const QStringList& codes)
{
    QStringList out;
    for (const QString& code : codes) {
        QString clip = QStringLiteral("-");
        for (const QString& uuid : reader.GetResources(code)) {
            const TZavResource* resource = reader.GetResource(uuid);
            if (!resource)
                continue;
            QByteArray bytes;
            if (TZozuReader::ReadMember(reader.GetFilePath(), QStringLiteral("ZOZU/") + resource->path, 1 << 24,
                                        &bytes))
                clip = clipOf(bytes);
            break;
        }
        out << code + QLatin1Char('=') + clip;
    }
    return out;
}

QString pointText(int x1, int y1, int x2, int y2, int x3, int y3)
{
    return QStringLiteral("%1,%2,%3,%4,%5,%6").arg(x1).arg(y1).arg(x2).arg(y2).arg(x3).arg(y3);
}

// Every hot link's outlines by code suffix, as the program's page map holds them.
QMap<int, QStringList> programOutlines(TZavReader& reader)
{
    reader.LoadHotLinks();
    QMap<int, THotAreaPageNode> pages;
    reader.GetPageMap(&pages);
    QMap<int, QStringList> out;
    for (const THotAreaPageNode& page : pages) {
        for (const THotArea& area : page.hotAreas) {
            for (const QVector<THotAreaCurvePoint>& path : area.paths) {
                QStringList points;
                for (const THotAreaCurvePoint& p : path)
                    points << pointText(p.controlIn.x(), p.controlIn.y(), p.controlOut.x(), p.controlOut.y(),
                                        p.anchor.x(), p.anchor.y());
                out[area.code] << points.join(QLatin1Char(' '));
            }
        }
    }
    return out;
}

// The outlines the library hands out for every suffix whose page image it finds.
QMap<int, QStringList> libraryOutlines(ZavFile& file, int* compared)
{
    QMap<int, QStringList> out;
    for (int suffix = 1; suffix < 1000; ++suffix) {
        HotAreaInfo info;
        const std::string code = QStringLiteral("%1").arg(suffix, 5, 10, QLatin1Char('0')).toStdString();
        if (!file.getHotAreaInfo(code, info) || info.paths.empty())
            continue;
        for (const std::vector<HotAreaPoint>& path : info.paths) {
            QStringList points;
            for (const HotAreaPoint& p : path)
                points << pointText(p.x1, p.y1, p.x2, p.y2, p.x3, p.y3);
            out[suffix] << points.join(QLatin1Char(' '));
            *compared += int(path.size());
        }
    }
    return out;
}

} // namespace

class TestReadersAgree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bothReadersFindTheSame_data();
    void bothReadersFindTheSame();
    void somethingWasCompared();

private:
    int m_comparedPoints = 0;
    int m_comparedCodes = 0;
};

void TestReadersAgree::initTestCase()
{
    // The library's log goes to a file of the test's own; the program's messages are not looked at.
    zavSetLogFile(QDir::temp().filePath(QStringLiteral("readers-agree.log")).toUtf8().constData());
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

void TestReadersAgree::bothReadersFindTheSame_data()
{
    QTest::addColumn<QString>("path");
    const QDir fixtures(QStringLiteral(MEDIAVAULT_FIXTURE_DIR));
    const QStringList names = fixtures.entryList({QStringLiteral("*.zav"), QStringLiteral("*.zozu")}, QDir::Files,
                                                 QDir::Name);
    QVERIFY(names.size() > 40);
    for (const QString& name : names)
        QTest::newRow(name.toUtf8().constData()) << fixtures.filePath(name);
}

// Files on which the readers still differ, outside the rules the two share: the library alone
// reads and checks the code index table and the complete flag, and takes a service-2 file
// without ranges (whose codes it then never finds); it gives a service code above 2 no prefix.
const char* const kTakenByOneOnly[] = {
    "bad_checksum.zav",     "bad_checksum_max.zav", "bad_item_type.zav", "bad_service_offset.zav", "bad_suffix_min.zav",
    "bad_suffix_order.zav", "bad_table_offset.zav", "table_too_big.zav", "incomplete.zav",         "s2_norange.zav"};
const char* const kOtherPrefix[] = {"s7.zav"};

template <size_t N> bool listed(const QString& path, const char* const (&names)[N])
{
    for (const char* name : names) {
        if (path.endsWith(QLatin1Char('/') + QLatin1String(name)))
            return true;
    }
    return false;
}

void TestReadersAgree::bothReadersFindTheSame()
{
    QFETCH(QString, path);
    auto library = libraryFile(path);
    auto program = programReader(path);
    const bool libraryTakes = library->parse();
    const bool programTakes = program->Load(path);
    if (listed(path, kTakenByOneOnly))
        QEXPECT_FAIL("", "the readers differ here outside their shared rules", Abort);
    QCOMPARE(programTakes, libraryTakes);
    if (!libraryTakes)
        return;
    const TZavContentInfo& info = *program->GetContentInfo();
    QCOMPARE(info.uuid, QString::fromStdString(library->getMediaUUID()));
    if (listed(path, kOtherPrefix))
        QEXPECT_FAIL("", "the readers differ here outside their shared rules", Abort);
    QCOMPARE(info.prefixCode, QString::fromStdString(library->getPrefixCode()));
    QCOMPARE(info.serviceCode.toInt(), library->getServiceCode());
    QCOMPARE(programRanges(info), libraryRanges(*library));
    if (auto* zozu = dynamic_cast<TZozuReader*>(program.get())) {
        const QStringList media = libraryMedia(*library);
        QStringList codes;
        for (const QString& entry : media)
            codes << entry.section(QLatin1Char('='), 0, 0);
        QCOMPARE(programMedia(*zozu, codes), media);
        m_comparedCodes += codes.size();
        return;
    }
    // The library hands out outlines only where the page has its image; the program keeps them all.
    const QMap<int, QStringList> outlines = programOutlines(*static_cast<TZavReader*>(program.get()));
    const QMap<int, QStringList> libraryHas = libraryOutlines(*static_cast<ZavFile*>(library.get()), &m_comparedPoints);
    for (auto it = libraryHas.begin(); it != libraryHas.end(); ++it)
        QCOMPARE(outlines.value(it.key()), it.value());
}

void TestReadersAgree::somethingWasCompared()
{
    QVERIFY(m_comparedCodes > 10);
    QVERIFY(m_comparedPoints > 5);
}

QTEST_APPLESS_MAIN(TestReadersAgree)
#include "TestReadersAgree.moc"
