// Mutated containers and descriptions through both parsers and the XML readers, built with
// AddressSanitizer and UndefinedBehaviorSanitizer. The seeds are the generated fixtures; the
// mutations come from a fixed seed, so every run is the same.
#include "libzavx-universal/containers/ZAVMediaFile.h"
#include "libzavx-universal/containers/ZOZUCodeResource.h"
#include "libzavx-universal/containers/ZOZUExtendInfo.h"
#include "libzavx-universal/containers/ZOZUMediaFile.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <random>

using namespace mvtest;

namespace {

// atoi gives 0 for text that is not a number, so an unset, non-numeric, zero or negative setting
// falls back to 250.
int rounds()
{
    const char* value = std::getenv("TAVELO_TEST_MEDIAVAULT_FUZZ_ROUNDS");
    return value && std::atoi(value) > 0 ? std::atoi(value) : 250;
}

std::vector<std::string> seedFiles()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(MEDIAVAULT_FIXTURE_DIR)) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // The suffix test also drops ".", ".." and the plain .zip fixtures, which neither
            // parser is given here.
            if (name != "huge_description.zozu" && (suffixOf(name) == "zav" || suffixOf(name) == "zozu"))
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir promises no order. All seeds draw from one generator, so a different order would
    // give each file different mutations.
    std::sort(names.begin(), names.end());
    return names;
}

// Structure lives near the start of a .zav file and in every ZIP header, so most mutations hit
// the first bytes or a spot next to a "PK" signature.
size_t pickPosition(const std::string& bytes, std::mt19937& rng)
{
    // Must not be zero, since it is used as a divisor below; mutate() checks for empty bytes
    // before each call.
    const size_t size = bytes.size();
    switch (rng() % 3) {
    case 0:
        return rng() % std::min<size_t>(size, 2600);
    case 1: {
        // The search starts at a random place, so later headers are hit as well as the first one.
        const size_t at = bytes.find("PK\x03\x04", rng() % size);
        // Lands 0 to 45 bytes after the start of the signature and is held to the last byte: in
        // 100 bytes with a signature at 80, a step of 30 gives 99 and not 110. Without a signature
        // further on, any position will do.
        return at == std::string::npos ? rng() % size : std::min(size - 1, at + rng() % 46);
    }
    default:
        return rng() % size;
    }
}

// Makes one to four changes to its own copy. Each position is chosen from the current length,
// because an earlier change may have cut, lengthened or emptied the bytes.
std::string mutate(std::string bytes, std::mt19937& rng)
{
    // Mostly values at the limits of 8, 16 and 32 bits, signed and unsigned, where sizes and
    // offsets overflow or change sign.
    static const uint32_t words[] = {0, 1, 0x7F, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 64, 65};
    const int changes = 1 + int(rng() % 4);
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        const size_t at = pickPosition(bytes, rng);
        switch (rng() % 6) {
        case 0:
            bytes[at] = char(bytes[at] ^ (1 << (rng() % 8)));
            break;
        case 1:
            bytes[at] = char(rng() % 256);
            break;
        case 2: {
            const uint32_t word = words[rng() % (sizeof(words) / sizeof(words[0]))];
            // The random choice is made per byte, so a word may come out little-endian, big-endian
            // or as a mixture. Near the end, only the bytes that fit are written.
            for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k)
                bytes[at + k] = char(rng() % 2 ? word >> (8 * k) : word >> (8 * (3 - k)));
            break;
        }
        case 3:
            // A position of 0 leaves nothing, and the loop condition then ends the changes.
            bytes.resize(at);
            break;
        case 4:
            bytes.insert(at, std::string(1 + rng() % 8, char(rng() % 256)));
            break;
        default:
            bytes.erase(at, 1 + rng() % 8);
            break;
        }
    }
    return bytes;
}

// Every entry a media file hands out lies inside its container.
void expectInside(const EntryInfo& entry, int64_t size, const char* what)
{
    // An entry without bytes reads nothing, so its offset is not held to any range.
    if (entry.length == 0)
        return;
    EXPECT_LE(entry.offset + entry.length, uint64_t(size)) << what;
    // A sum that wraps around would be small and pass the check above; it shows by being less than
    // the offset.
    EXPECT_GE(entry.offset + entry.length, entry.offset) << what;
}

// Calls the lookups of a file that parsed. Most results are ignored: what counts is that entries
// stay inside the file and that the sanitizers find nothing.
void exercise(ZAVAbstractMediaFile& file, std::mt19937& rng)
{
    const int64_t size = file.file().size();
    std::string prefix = file.getPrefixCode();
    // Damaged files can give a prefix of any length. Ten characters plus a five-digit suffix make
    // a full code: "123" becomes "1230000000", and a longer prefix is cut.
    prefix.resize(10, '0');
    std::vector<std::string> codes = {prefix + "00101", prefix + "00300",  prefix + "00510",
                                      prefix + "00512", "100000000000250", "123456789012012"};
    for (int i = 0; i < 6; ++i)
        codes.push_back(Code(prefix.c_str(), int(rng() % 100000)));
    // Kept across all codes, so a game started by 00510 or 00512 is still there when the later
    // codes are looked up.
    FindGameState state;
    file.setFindGameState(&state);
    for (const std::string& code : codes) {
        EntryInfo entry;
        if (file.getNormalEntryInfo(code, entry))
            expectInside(entry, size, "normal entry");
        HotAreaInfo area;
        if (file.getHotAreaInfo(code, area))
            expectInside(area.image, size, "page image");
        FindGameItem item;
        file.getFindGameItem(code, item);
        std::vector<EntryInfo> out;
        file.getEntryInfos(code, out);
        for (const EntryInfo& e : out)
            expectInside(e, size, "scan entry");
    }
    for (int page = 0; page < 5; ++page) {
        std::vector<EntryInfo> entries;
        file.getPageEntryInfos(entries, page);
        for (const EntryInfo& e : entries)
            expectInside(e, size, "page entry");
    }
    std::vector<std::string> suffixes;
    file.getSuffixes(suffixes);
    ProductBaseInfo info;
    file.getBaseInfo(info);
    file.getCodeRanges();
    file.getMediaUUID();
    file.getLanguageVersion();
}

// Takes position and length from the ZIP walk and cuts the text out of the raw file, which works
// because listed members are stored uncompressed. An unknown name gives an empty string, which the
// callers reject.
std::string memberText(const std::string& archive, const std::string& name)
{
    ZAVFile file(FixturePath(archive));
    std::vector<ZipMember> entries;
    file.getZipEntryInfo(entries);
    const std::string bytes = ReadText(FixturePath(archive));
    for (const ZipMember& e : entries) {
        if (e.name == name)
            return bytes.substr(e.offset, e.length);
    }
    return std::string();
}

// Damaged input makes the parsers log a great deal, so the log goes nowhere while this object
// lives. The destructor also runs when a fatal assertion leaves the test early.
class QuietLog
{
public:
    QuietLog() { zavSetLogFile("/dev/null"); }
    ~QuietLog() { zavSetLogFile(nullptr); }
};

} // namespace

TEST(MediaVaultFuzz, MutatedContainers)
{
    QuietLog quiet;
    uint32_t next = 0;
    // A plain counter keeps the picks repeatable. It refers to a local variable, so it has to be
    // removed before the test returns.
    setRandomSource([&next] { return next++; });
    const std::vector<std::string> seeds = seedFiles();
    // With a wrong or empty fixture directory the loops would do nothing and the crash checks
    // would mean nothing.
    ASSERT_GT(seeds.size(), 20u);
    std::mt19937 rng(20240611);
    const std::string path = TempDir() + "/fuzz-container";
    int parsed = 0;
    for (const std::string& seed : seeds) {
        const std::string original = ReadText(FixturePath(seed));
        const bool zav = suffixOf(seed) == "zav";
        for (int round = 0; round < rounds(); ++round) {
            // The memory stream reads straight from this string, so it is declared before the file
            // and outlives it.
            const std::string bytes = mutate(original, rng);
            // Most rounds read through a memory stream; some through a real file and pread.
            ZAVFile file = ZAVFile(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
            // Empty bytes take the real file as well, because fmemopen may refuse a size of zero.
            if (round % 8 == 0 || bytes.empty()) {
                WriteBytes(path, bytes);
                file = ZAVFile(path);
            }
            std::unique_ptr<ZAVAbstractMediaFile> media;
            if (zav)
                media = std::make_unique<ZavFile>(std::move(file));
            else
                media = std::make_unique<ZozuFile>(std::move(file));
            // Refusing a damaged file is a correct result, so only files that parse are used
            // further.
            if (media->parse()) {
                ++parsed;
                exercise(*media, rng);
            }
        }
    }
    setRandomSource(nullptr);
    // If no mutated file parsed, exercise() was never reached and the test would prove little.
    EXPECT_GT(parsed, 0);
}

TEST(MediaVaultFuzz, MutatedDescriptions)
{
    QuietLog quiet;
    const std::string resources = memberText("book.zozu", "ZOZU/ZAVCode_Resources.xml");
    const std::string extend = memberText("book.zozu", "ZOZU/ExtendInfo.xml");
    ASSERT_FALSE(resources.empty());
    ASSERT_FALSE(extend.empty());
    std::mt19937 rng(7);
    // Alternates between the two descriptions, eight times the configured rounds: 2000 by default.
    for (int round = 0; round < 8 * rounds(); ++round) {
        std::string bytes = mutate(round % 2 ? resources : extend, rng);
        // Text-level changes: drop or repeat a piece between two tags.
        const size_t a = bytes.empty() ? 0 : rng() % bytes.size();
        // Chosen after mutate(), which may have changed the length; empty text would otherwise
        // mean a division by zero.
        const size_t b = bytes.empty() ? 0 : rng() % bytes.size();
        // With positions 10 and 30, either bytes 10 to 29 are removed or a copy of them is
        // inserted at the first position drawn. The copy is limited to 4096 bytes, so the text
        // grows only moderately.
        if (rng() % 2)
            bytes.erase(std::min(a, b), std::max(a, b) - std::min(a, b));
        else
            bytes.insert(a, bytes.substr(std::min(a, b), std::min<size_t>(std::max(a, b) - std::min(a, b), 4096)));
        // Both readers get the same bytes whichever description they came from, so each also meets
        // the other's format.
        ZAVCodeResource reader(bytes.data(), bytes.size());
        if (reader.parse()) {
            reader.resourcesOf(Code("2222233333", 101));
            reader.resourcesOf("");
            reader.findLink(Code("2222233333", 510));
        }
        ZOZUExtendInfo info(bytes.data(), bytes.size());
        info.parse();
    }
}
