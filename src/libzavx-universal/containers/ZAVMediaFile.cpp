/*
 * Reads a binary media container in stages and then answers lookups from memory. The header
 * locates the index table and gives the item size, the index table may point at find records, and
 * the extended head locates the image block and the service block, so the stages run in that
 * order. Later lookups turn a code into an index in m_items and a stored reference into a byte
 * range of the container, without reading the file again. Offsets stored in the container count
 * 16-byte blocks, while lengths count bytes. Damage in find records or page images is tolerated;
 * damage in the other stages fails the parse.
 */
#include "libzavx-universal/containers/ZAVMediaFile.h"

#include "libzavx-universal/containers/ZAVByteOrder.h"

#include <cstring>

using namespace zavbytes;

namespace {

// The last header field starts at byte 1068 and is four bytes long, so the header ends at 1072,
// which is also where the extended head is read.
const uint64_t kHeaderSize = 1072;
// The extended head is read in full, so a file needs at least 1072 + 1312 = 2384 bytes to parse.
const uint64_t kExtHeadSize = 1312;
const uint32_t kServiceEntryEnd = 1100;
// Limit for each of the first five bytes of a find record; with it the largest list read is 64 * 8
// = 512 bytes.
const uint32_t kMaxSubfuncCount = 64;

// Offsets in the container count 16-byte blocks.
uint64_t blockPosition(uint32_t blocks)
{
    // Widened before the multiplication: block 0x10000000 lies at byte 4294967296, which would
    // wrap to 0 in 32 bits.
    return uint64_t(blocks) * 16;
}

// Consumes 512 bytes from p, whether or not the text ends earlier. The two header names therefore
// abut: 15 + 512 = 527 and 527 + 512 = 1039, where the UUID begins.
void readUtf16(const uint8_t* p, std::array<uint16_t, 256>& out)
{
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = le16(p + 2 * i);
}

// Pads to at least five digits, so 102 becomes "00102"; larger values keep their extra digits.
// Find records are stored and looked up under this text, so both sides must use it.
std::string format05(uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%05llu", static_cast<unsigned long long>(value));
    return text;
}

// The result fits in 64 bits up to exponent 19; indexOfCode passes at most 18.
uint64_t pow10(int exponent)
{
    uint64_t value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

// Stored bounds are unsigned while the public interface is signed; a bound above INT64_MAX would
// otherwise turn negative.
int64_t clampToInt64(uint64_t value)
{
    return value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value);
}

} // namespace

ZavFile::ZavFile(ZAVFile file) : ZAVAbstractMediaFile(std::move(file)) {}

// Succeeds when the position is reached and the full length arrives. A short read counts as
// failure, so callers never decode a half-filled buffer.
bool ZavFile::readAt(uint64_t position, void* buffer, size_t length)
{
    return m_file.seek(int64_t(position)) == int64_t(position)
           && m_file.read(buffer, int64_t(length)) == int64_t(length);
}

// Leaves the file at the block, and the reads that follow continue from there without another
// seek.
bool ZavFile::seekBlock(uint32_t blocks)
{
    const int64_t at = int64_t(blockPosition(blocks));
    return m_file.seek(at) == at;
}

bool ZavFile::parse()
{
    // Cleared first, so that after a failed second parse getNormalEntryInfo refuses to answer from
    // half-replaced data.
    m_parsed = false;
    bool closeAfter = false;
    if (!openForUse(closeAfter))
        return false;
    const bool ok = parseStages();
    // The file is closed here on success and failure alike, but just when openForUse asked for it
    // through closeAfter.
    if (closeAfter)
        m_file.close();
    m_parsed = ok;
    return ok;
}

// Each stage needs values from an earlier one: the table offset and item type come from the
// header, the service block's place from the extended head. The first failure ends the parse.
bool ZavFile::parseStages()
{
    if (!readHeader())
        return false;
    if (!checkIndexTable()) {
        ZAV_INFO("mediaIndexTable check failed.\n");
        return false;
    }
    // The service-code block is found only through the extended head, whose entry of it
    // ends 1100 bytes in.
    if (m_extendHeadLength < kServiceEntryEnd) {
        ZAV_INFO("extendHeadLength is %u: no service-code block.\n", m_extendHeadLength);
        return false;
    }
    if (!parseExtendHead()) {
        ZAV_INFO("unable to parse extended head.\n");
        return false;
    }
    return readServiceBlock();
}

bool ZavFile::readHeader()
{
    // Zeroed because the read's result is not tested: for an empty file the buffer stays zero and
    // the signature comparison below rejects it.
    uint8_t h[kHeaderSize] = {0};
    m_file.seek(0);
    m_file.read(h, kHeaderSize);
    m_version = h[4];
    // Byte orders are mixed in this header: the prefix and the table offset are big-endian, the
    // names and the extended head length little-endian.
    m_prefixNumber = be64(h + 5);
    m_audioFormat = h[13];
    m_indexItemType = h[14];
    readUtf16(h + 15, m_bookName);
    readUtf16(h + 527, m_publishing);
    std::memcpy(m_mediaUUID.data(), h + 1039, 16);
    m_indexTableOffset = be32(h + 1055);
    m_extendHeadLength = le32(h + 1068);
    // Compares four bytes, so the zero after the letters is part of the signature.
    if (std::memcmp(h, "ZAV\0", 4) != 0 || m_version != 14) {
        // strnlen bounds the text to four bytes, since a foreign file need not have a zero there.
        const std::string flag(reinterpret_cast<const char*>(h), strnlen(reinterpret_cast<const char*>(h), 4));
        ZAV_INFO("flag(%s) or version(%d) not right\n", flag.c_str(), m_version);
        return false;
    }
    // Type 0 has 8-byte index items and type 1 has 16-byte ones; for other values the table could
    // not be measured.
    if (m_indexItemType > 1) {
        ZAV_INFO("unsupported index_item_type: %d\n", m_indexItemType);
        return false;
    }
    return true;
}

// The table is a 4-byte checksum, two 3-byte suffix bounds, then one item per suffix. The bounds
// are read and checked first because they determine how much to read; the second read starts again
// at the bounds, since the checksum covers them too.
bool ZavFile::checkIndexTable()
{
    const uint64_t at = blockPosition(m_indexTableOffset);
    if (!seekBlock(m_indexTableOffset)) {
        ZAV_INFO("seek failed while checkIndexTable: %s\n", formatLastError().c_str());
        return false;
    }
    uint8_t head[10];
    if (m_file.read(head, 10) < 10) {
        ZAV_INFO("read media_index_table error: %s\n", formatLastError().c_str());
        return false;
    }
    m_checksum = be32(head);
    m_suffixMin = be24(head + 4);
    m_suffixMax = be24(head + 7);
    ZAV_DEBUG("suffix_max(%u), suffix_min(%u)\n", m_suffixMax, m_suffixMin);
    // Min above max would make the unsigned subtraction below wrap. The upper bound is limited
    // just by its 24 bits, so the count is at most 16777216.
    if (m_suffixMin > 99999 || m_suffixMin > m_suffixMax) {
        ZAV_INFO("suffix_max(%u) or suffix_min(%u) isn't right\n", m_suffixMax, m_suffixMin);
        return false;
    }
    // Both bounds are included: suffixes 100 to 104 make 5 items, which is 6 + 5 * 8 = 46 bytes
    // for type 0 and 6 + 5 * 16 = 86 for type 1.
    const uint64_t count = uint64_t(m_suffixMax) - m_suffixMin + 1;
    const uint64_t itemSize = m_indexItemType == 0 ? 8 : 16;
    const uint64_t bytes = 6 + count * itemSize;
    // A table larger than the file is refused before anything is allocated for it.
    if (at + 4 + bytes > uint64_t(std::max<int64_t>(m_file.size(), 0))) {
        ZAV_INFO("index table of %llu items does not fit in the file\n", static_cast<unsigned long long>(count));
        return false;
    }
    std::vector<uint8_t> table(bytes);
    if (!readAt(at + 4, table.data(), table.size())) {
        ZAV_INFO("read media_index_table error: %s\n", formatLastError().c_str());
        return false;
    }
    // The checksum is the plain sum of the bytes, modulo 2^32.
    uint32_t sum = 0;
    for (uint8_t byte : table)
        sum += byte;
    if (sum != m_checksum) {
        ZAV_INFO("checksum doesn't match, from head: %x, from calc: %x\n", m_checksum, sum);
        return false;
    }
    m_items.assign(count, IndexItem());
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = table.data() + 6 + i * itemSize;
        // An 8-byte item has no subfunction fields. They are set to 0, because reading them would
        // take bytes of the next item or run past the table.
        m_items[i] = IndexItem{be32(p), be32(p + 4), itemSize == 16 ? be32(p + 8) : 0,
                               itemSize == 16 ? be32(p + 12) : 0};
    }
    // This moves the file position, which is harmless because the table is already in memory. Its
    // failures do not fail the parse.
    if (m_indexItemType == 1)
        readSubfuncs();
    return true;
}

// Best effort: a record that cannot be reached or read is left out of m_finds, and getFindGameItem
// later reports it as not found. The item itself keeps its ordinary media.
void ZavFile::readSubfuncs()
{
    m_finds.clear();
    for (size_t i = 0; i < m_items.size(); ++i) {
        const IndexItem& item = m_items[i];
        // A slot with neither offset nor length is an unused suffix, so its subfunction fields are
        // not looked at.
        if (item.offset == 0 && item.length == 0)
            continue;
        ZAV_DEBUG("Non-media media_ref.len: %d, media_ref.offset: %d, subfunc type: %d\n", int(item.length),
                  int(item.offset), int(item.subfuncType));
        if (item.subfuncType == 0)
            continue;
        // Records are reached by their own offset, so each one needs a seek, and one bad offset
        // does not affect the next.
        if (!seekBlock(item.subfuncOffset)) {
            ZAV_INFO("seek to %llu error: %s\n", static_cast<unsigned long long>(blockPosition(item.subfuncOffset)),
                     formatLastError().c_str());
            continue;
        }
        if (item.subfuncType == 1)
            readSubfuncRecord(m_suffixMin + uint32_t(i));
    }
}

// Expects the file to stand at the record. Eight head bytes come first, then 3-byte target
// suffixes, then lists of 8-byte references. With head 3, 2, 1, 1, 1, 2 the record is 8 + 6 + 8 +
// 8 + 8 + 16 = 54 bytes. Nothing is stored unless the whole record was read.
void ZavFile::readSubfuncRecord(uint32_t suffix)
{
    SubfuncFind record;
    if (m_file.read(record.head.data(), 8) < 8) {
        ZAV_INFO("read subfunc info error: %s\n", formatLastError().c_str());
        return;
    }
    const uint8_t* h = record.head.data();
    ZAV_DEBUG("========= subFunc =========");
    ZAV_DEBUG("failureCount:        %d\n", h[0]);
    ZAV_DEBUG("findMode:            %d\n", h[5]);
    // The first five head bytes must each lie in 1 to 64. The check comes before they size the
    // reads below; a record that fails it is dropped without a log line.
    for (int i = 0; i < 5; ++i) {
        if (h[i] == 0 || h[i] > kMaxSubfuncCount)
            return;
    }
    std::vector<uint8_t> targets(3 * size_t(h[1]));
    if (m_file.read(targets.data(), int64_t(targets.size())) < int64_t(targets.size())) {
        ZAV_INFO("read suffix error: %s\n", formatLastError().c_str());
        return;
    }
    for (size_t i = 0; i < h[1]; ++i) {
        record.targets.push_back(be24(&targets[3 * i]));
        ZAV_INFO("targetCodeSuffix: %05d\n", int(record.targets.back()));
    }
    // The lists follow one another in the file, so the order of these calls is the file's order.
    // Mode 2 adds a fourth list with one subject per target, which is why it is sized by h[1]
    // again.
    if (!readMediaRefs(h[2], record.correct) || !readMediaRefs(h[3], record.incorrect)
        || !readMediaRefs(h[4], record.reFound) || (h[5] == 2 && !readMediaRefs(h[1], record.subject))) {
        ZAV_INFO("read media ref error: %s\n", formatLastError().c_str());
        return;
    }
    // Names and lists are parallel arrays; keep their order the same.
    const char* names[] = {"correct", "incorrect", "reFound", "subject"};
    const std::vector<MediaRef>* lists[] = {&record.correct, &record.incorrect, &record.reFound, &record.subject};
    for (int k = 0; k < 4; ++k) {
        for (const MediaRef& ref : *lists[k])
            ZAV_INFO("%s media offset: %d, len: %d\n", names[k], int(ref.offset), int(ref.length));
    }
    // Stored last, after each read succeeded, so lookups never meet a partial record.
    m_finds[format05(suffix)] = std::move(record);
    ZAV_DEBUG("========= end of subFunc =========");
}

// Reads from the current position and appends to refs. A short read leaves refs as it was.
bool ZavFile::readMediaRefs(uint32_t count, std::vector<MediaRef>& refs)
{
    std::vector<uint8_t> bytes(8 * size_t(count));
    if (m_file.read(bytes.data(), int64_t(bytes.size())) < int64_t(bytes.size()))
        return false;
    for (size_t i = 0; i < count; ++i)
        refs.push_back(MediaRef{be32(&bytes[8 * i]), be32(&bytes[8 * i + 4])});
    return true;
}

bool ZavFile::parseExtendHead()
{
    uint8_t e[kExtHeadSize] = {0};
    if (!readAt(kHeaderSize, e, kExtHeadSize))
        return false;
    m_languageVersion = be16(e + 16);
    m_imageAndAreaOffset = be32(e + 1048);
    m_serviceBlockOffset = be32(e + 1092);
    m_serviceBlockSize = be32(e + 1096);
    // A zero in this byte marks a container that was not completed, and it is refused even though
    // its tables may read well.
    if (e[18] == 0) {
        ZAV_INFO("incomplete file\n");
        return false;
    }
    // Offset 0 means there is no image block. A block that fails to parse is dropped as a whole,
    // so no images remain without their links; codes and audio still work.
    if (m_imageAndAreaOffset != 0 && !parseImageAndHotArea()) {
        ZAV_DEBUG("Unable to parse extend_head.image and hot area.\n");
        m_imageRefs.clear();
        m_hotLinks.clear();
        m_hotLinkAt.clear();
        m_imageCount = 0;
        m_areaCount = 0;
    }
    return true;
}

// Reads in sequence: a 4-byte length, a 2-byte image count, 8 bytes per image, a 2-byte area
// count, then the hot links. There is no seek after the first, so readImageRefs must leave the
// file right after the image references.
bool ZavFile::parseImageAndHotArea()
{
    if (!seekBlock(m_imageAndAreaOffset)) {
        ZAV_INFO("seek failed while parseImageAndHotArea: %s\n", formatLastError().c_str());
        return false;
    }
    uint8_t word[4];
    if (m_file.read(word, 4) < 4) {
        ZAV_INFO("read image_and_area_head_len failed: %s\n", formatLastError().c_str());
        m_imageAndAreaHeadLen = 0;
        return false;
    }
    m_imageAndAreaHeadLen = le32(word);
    ZAV_DEBUG("image_and_area_head_len: %d\n", int(m_imageAndAreaHeadLen));
    // Checked before the length is used to size the hot-link buffer, so a damaged value cannot ask
    // for more memory than the file's size.
    if (int64_t(m_imageAndAreaHeadLen) > m_file.size()) {
        ZAV_INFO("illegal image_and_area_head_len: %d\n", int(m_imageAndAreaHeadLen));
        m_imageAndAreaHeadLen = 0;
        return false;
    }
    if (!readImageRefs())
        return false;
    if (m_file.read(word, 2) < 2) {
        ZAV_INFO("read area_count failed: %s\n", formatLastError().c_str());
        m_areaCount = 0;
        return false;
    }
    m_areaCount = le16(word);
    if (19 * int64_t(m_areaCount) > m_file.size()) {
        ZAV_INFO("area_count is not right: %d\n", int(m_areaCount));
        m_areaCount = 0;
        return false;
    }
    // The length may or may not count its own four bytes; up to four missing bytes are allowed.
    const int64_t wanted = std::max<int64_t>(0, int64_t(m_imageAndAreaHeadLen) - 4 - 8 * int64_t(m_imageCount));
    // With length 104 and 3 images, 104 - 4 - 24 = 76 bytes are wanted; the 4 are the two counts.
    // If the length includes its own field, 72 are there, and at the end of the file that
    // shortfall is not logged.
    std::vector<uint8_t> data(static_cast<size_t>(wanted));
    const int64_t got = m_file.read(data.data(), wanted);
    // A larger shortfall is logged but not fatal: what did arrive is still decoded, and a negative
    // result counts as zero bytes.
    if (got < wanted - 4)
        ZAV_INFO("read hot_link failed: %s\n", formatLastError().c_str());
    return decodeHotLinks(data, static_cast<size_t>(std::max<int64_t>(got, 0)));
}

bool ZavFile::readImageRefs()
{
    uint8_t word[2];
    if (m_file.read(word, 2) < 2) {
        ZAV_INFO("read image_count failed: %s\n", formatLastError().c_str());
        return false;
    }
    m_imageCount = le16(word);
    ZAV_DEBUG("image_count: %d\n", int(m_imageCount));
    // The references must fit in the block's stated length, which is checked before the buffer for
    // them is allocated.
    if (8 * uint64_t(m_imageCount) > m_imageAndAreaHeadLen) {
        ZAV_INFO("illegal image_count: %d\n", int(m_imageCount));
        m_imageCount = 0;
        return false;
    }
    std::vector<MediaRef> refs;
    if (!readMediaRefs(m_imageCount, refs)) {
        ZAV_INFO("read image_ref(size: %d) failed: %s\n", int(8 * size_t(m_imageCount)), formatLastError().c_str());
        return false;
    }
    m_imageRefs.clear();
    int kept = 0;
    // Each reference gets a slot, even one that is empty or outside the file, because
    // getHotAreaInfo finds page n at index n - 1. Leaving one out would shift the pages after it.
    for (size_t i = 0; i < refs.size(); ++i) {
        ImageRef image{refs[i], false};
        image.valid = image.ref.length > 0 && fitsInFile(entryOf(image.ref));
        if (image.valid) {
            ++kept;
            ZAV_DEBUG("image ref: offset: %d, len: %d\n", int(image.ref.offset), int(image.ref.length));
        } else {
            ZAV_INFO("image of page %d dropped: offset: %u, len: %u\n", int(i + 1), image.ref.offset, image.ref.length);
        }
        m_imageRefs.push_back(image);
    }
    ZAV_DEBUG("image count: %d\n", kept);
    return true;
}

// Records are decoded by count, but never past the bytes that were read. A record that runs
// past them ends the list: the records before it and the page images stay.
bool ZavFile::decodeHotLinks(const std::vector<uint8_t>& data, size_t length)
{
    // A record is a 7-byte head (id, page, path count) followed by its paths, each a 2-byte point
    // count and 13 bytes per point. One path of 4 points makes 7 + 2 + 52 = 61 bytes.
    m_hotLinks.clear();
    m_hotLinkAt.clear();
    size_t at = 0;
    for (uint32_t k = 0; k < m_areaCount; ++k) {
        // at never exceeds length, so the unsigned subtraction cannot wrap.
        if (length - at < 7) {
            ZAV_INFO("hot link %u of %u runs past the block\n", k + 1, uint32_t(m_areaCount));
            break;
        }
        HotLink link{le32(&data[at]), le16(&data[at + 4]), data[at + 6], {}};
        size_t end = at + 7;
        bool whole = true;
        for (uint32_t p = 0; p < link.pathCount && whole; ++p) {
            // With fewer than two bytes left the count is taken as 0; the path then still needs 2
            // bytes, and the test below rejects it without reading past the data.
            const size_t points = length - end >= 2 ? le16(&data[end]) : 0;
            const size_t bytes = 2 + 13 * points;
            whole = length - end >= bytes;
            if (whole) {
                // The copy keeps the 2-byte count in front of the points; getHotAreaInfo skips it
                // when decoding.
                link.paths.push_back(
                    std::make_shared<std::vector<uint8_t>>(data.begin() + end, data.begin() + end + bytes));
                end += bytes;
            }
        }
        if (!whole) {
            ZAV_INFO("hot link %u of %u runs past the block\n", k + 1, uint32_t(m_areaCount));
            break;
        }
        at = end;
        // The index is taken before the push, so it is the new link's position. emplace keeps an
        // existing entry, so for a repeated id the first link wins.
        m_hotLinkAt.emplace(link.id, m_hotLinks.size());
        m_hotLinks.push_back(std::move(link));
    }
    ZAV_DEBUG("hotlinks count: %d\n", int(m_hotLinks.size()));
    return true;
}

// The pointer leads into m_hotLinks and is valid until the next parse. Null means there is no such
// link.
const ZavFile::HotLink* ZavFile::findHotLink(int64_t id) const
{
    // Checked before narrowing: 4294967396 would otherwise become 100 and find another link.
    if (id < 0 || id > int64_t(UINT32_MAX))
        return nullptr;
    const auto found = m_hotLinkAt.find(uint32_t(id));
    return found != m_hotLinkAt.end() ? &m_hotLinks[found->second] : nullptr;
}

// Reads a 19-byte head with the service code as text in bytes 7 to 12 and the range count in bytes
// 17 and 18. Codes 0 and 1 derive one range from the prefix, code 2 reads its ranges from the
// block, and other codes leave the list empty without failing.
bool ZavFile::readServiceBlock()
{
    uint8_t b[19];
    if (!readAt(blockPosition(m_serviceBlockOffset), b, sizeof(b))) {
        ZAV_INFO("Get serviceCode out.\n");
        return false;
    }
    m_serviceCode = 0;
    // Stops at the first character that is not a digit, so "000002" gives 2 and a field without
    // leading digits gives 0. Six digits fit in an int.
    for (int i = 7; i < 13 && b[i] >= '0' && b[i] <= '9'; ++i)
        m_serviceCode = m_serviceCode * 10 + (b[i] - '0');
    const uint16_t rangeCount = be16(b + 17);
    // For code 0 the last five digits are free: prefix 1234567890 covers 123456789000000 to
    // 123456789099999.
    m_codeRanges.clear();
    // Prefixes too large for a 15-digit code give no range.
    if (m_serviceCode == 0 && m_prefixNumber <= (UINT64_MAX - 99999) / 100000)
        m_codeRanges = {m_prefixNumber * 100000, m_prefixNumber * 100000 + 99999};
    // For code 1 three digits are free: prefix 123456789012 covers 123456789012000 to
    // 123456789012999. The bound on the prefix keeps the product from wrapping.
    if (m_serviceCode == 1 && m_prefixNumber <= (UINT64_MAX - 999) / 1000)
        m_codeRanges = {m_prefixNumber * 1000, m_prefixNumber * 1000 + 999};
    if (m_serviceCode == 2) {
        // A count larger than the block holds is cut to the ranges that fit in it.
        const size_t fitting = m_serviceBlockSize > 19 ? (m_serviceBlockSize - 19) / 16 : 0;
        // A range takes 16 bytes after the 19-byte head, so a block of 60 bytes holds 41 / 16 = 2
        // ranges.
        if (rangeCount > fitting)
            ZAV_INFO("range count %u cut to the %zu ranges of the block\n", unsigned(rangeCount), fitting);
        std::vector<uint8_t> bytes(16 * std::min<size_t>(rangeCount, fitting));
        if (m_file.read(bytes.data(), int64_t(bytes.size())) < int64_t(bytes.size())) {
            ZAV_INFO("read code ranges error: %s\n", formatLastError().c_str());
            return false;
        }
        // Bounds are stored flat, first and last alternating. The byte count is a multiple of 16,
        // so the list holds whole pairs.
        for (size_t i = 0; i < bytes.size(); i += 8)
            m_codeRanges.push_back(be64(&bytes[i]));
    }
    return true;
}

std::vector<int64_t> ZavFile::getCodeRanges() const
{
    std::vector<int64_t> ranges;
    for (uint64_t bound : m_codeRanges)
        ranges.push_back(clampToInt64(bound));
    return ranges;
}

// Tells how many trailing digits of a code select the item. Code 2 has no fixed split and gives 0;
// a service code above 2 is itself returned as the length, so callers check the range before using
// it.
int ZavFile::getSuffixLength() const
{
    switch (m_serviceCode) {
    case 0:
        return 5;
    case 1:
        return 3;
    case 2:
        return 0;
    default:
        return m_serviceCode;
    }
}

std::string ZavFile::getPrefixCode() const
{
    // The widths complement getSuffixLength to 15 digits: 10 + 5, 12 + 3 and 15 + 0. A short
    // prefix is padded, so 12345 with code 0 becomes "0000012345".
    const char* format = m_serviceCode == 0 ? "%010llu" : m_serviceCode == 1 ? "%012llu" : "%015llu";
    if (m_serviceCode < 0 || m_serviceCode > 2)
        return std::string();
    char text[32];
    std::snprintf(text, sizeof(text), format, static_cast<unsigned long long>(m_prefixNumber));
    return text;
}

std::string ZavFile::getMediaUUID() const
{
    return hexText(m_mediaUUID.data(), m_mediaUUID.size());
}

// Appends to the list without clearing it. It does not compare the media with the file size, so
// getNormalEntryInfo may still refuse a listed suffix.
void ZavFile::getSuffixes(std::vector<std::string>& suffixes) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].offset != 0 && m_items[i].length != 0)
            suffixes.push_back(format05(m_suffixMin + i));
    }
}

// Fills what the container records: title, publisher, UUID and size. Author, language, producer
// and buying time get the placeholder text, and the image address is left empty.
void ZavFile::getBaseInfo(ProductBaseInfo& info) const
{
    const char* unknown = "\xE6\x9C\xAA\xE7\x9F\xA5"; // "unknown", as the shop shows a missing value
    info.author = unknown;
    info.fileFormat = "zav";
    info.goodsName = utf16ToUtf8(m_bookName.data(), m_bookName.size());
    info.language = unknown;
    info.producer = unknown;
    info.productImgUrl.clear();
    info.publicationName = info.goodsName;
    info.publisher = utf16ToUtf8(m_publishing.data(), m_publishing.size());
    info.publishing = info.publisher;
    // An unknown size of -1 is reported as 0.
    info.size = std::to_string(static_cast<unsigned long long>(std::max<int64_t>(m_file.size(), 0)));
    info.timeBuying = unknown;
    info.uuid = getMediaUUID();
}

// The item index of a code. A code whose leading digits are not this file's prefix, or that lies
// in no range, has none: its index would fall outside the table.
std::optional<size_t> ZavFile::indexOfCode(const std::string& code) const
{
    // A code that is not a number, or is negative, has no index; neither has a code when the table
    // is empty.
    const std::optional<int64_t> value = toInt64(code);
    if (!value || *value < 0 || m_items.empty())
        return std::nullopt;
    const uint64_t c = uint64_t(*value);
    if (m_serviceCode != 2) {
        // Service codes above 2 arrive here as a length. The bounds keep pow10 within 64 bits and
        // the substring within the code.
        const int length = getSuffixLength();
        if (length <= 0 || length > 18 || code.size() < size_t(length))
            return std::nullopt;
        // Text that does not parse becomes -1, which lies below the lowest possible suffix and
        // fails the range test.
        const int64_t s = toInt64(code.substr(code.size() - size_t(length))).value_or(-1);
        ZAV_DEBUG("suffix(%d), accept suffix range: %05d ~ %04d\n", int(s), int(m_suffixMin), int(m_suffixMax));
        if (s < int64_t(m_suffixMin) || s > int64_t(m_suffixMax)) {
            ZAV_DEBUG("suffix(%05d) error, accept suffix range: %05d ~ %04d\n", int(s), int(m_suffixMin),
                      int(m_suffixMax));
            return std::nullopt;
        }
        // With length 5, prefix 12345 and lowest suffix 100, code 1234500102 splits into 12345 and
        // 102 and gives index 2. A bare "00102" has leading part 0 and is refused unless the
        // prefix is 0.
        if (c / pow10(length) != m_prefixNumber || c % pow10(length) != uint64_t(s))
            return std::nullopt;
        return size_t(s - m_suffixMin);
    }
    // Signed 128-bit arithmetic, because differences between unsigned 64-bit bounds can be
    // negative or exceed a 64-bit signed value.
    __int128 gap = 0;
    for (size_t k = 0; k + 1 < m_codeRanges.size(); k += 2) {
        const uint64_t first = m_codeRanges[k];
        const uint64_t last = m_codeRanges[k + 1];
        if (c >= first && c <= last) {
            const __int128 p = __int128(c) - __int128(m_codeRanges[0]) - gap;
            if (p < m_suffixMin || p > m_suffixMax || p >= __int128(m_items.size()))
                return std::nullopt;
            return size_t(p);
        }
        if (c > last && k + 2 < m_codeRanges.size())
            gap += __int128(m_codeRanges[k + 2]) - __int128(last);
    }
    return std::nullopt;
}

// Converts without checking; callers test the result with isServable or fitsInFile before relying
// on it.
EntryInfo ZavFile::entryOf(const MediaRef& ref) const
{
    return EntryInfo{m_file.path(), ref.length, blockPosition(ref.offset), mediaType()};
}

// Served entries must lie inside the file, or the server would promise bytes that do not exist.
bool ZavFile::fitsInFile(const EntryInfo& entry) const
{
    // Length is compared with the room left after the offset, since offset + length could be
    // written in a way that wraps. In a file of 1000 bytes, offset 960 leaves 40, so a length of
    // 41 is refused. An unknown size counts as 0.
    const uint64_t size = uint64_t(std::max<int64_t>(m_file.size(), 0));
    return entry.offset <= size && entry.length <= size - entry.offset;
}

// Offset 0 is refused too: the header lies there, and a zero marks an unused reference.
bool ZavFile::isServable(const EntryInfo& entry) const
{
    return entry.length != 0 && entry.offset != 0 && fitsInFile(entry);
}

// An unusable reference gives an entry with length 0 and an empty type instead of being left out,
// so a list keeps its positions.
EntryInfo ZavFile::checkedEntry(const MediaRef& ref) const
{
    EntryInfo entry = entryOf(ref);
    if (isServable(entry))
        return entry;
    ZAV_INFO("clip offset: %u, len: %u is not inside the file\n", ref.offset, ref.length);
    return EntryInfo{m_file.path(), 0, 0, std::string()};
}

std::vector<EntryInfo> ZavFile::checkedEntries(const std::vector<MediaRef>& refs) const
{
    std::vector<EntryInfo> entries;
    for (const MediaRef& ref : refs)
        entries.push_back(checkedEntry(ref));
    return entries;
}

// entry is overwritten even when the item turns out not to be servable, so callers must go by the
// result. The last error tells an unparsed file from a code without media.
bool ZavFile::getNormalEntryInfo(const std::string& code, EntryInfo& entry)
{
    if (!m_parsed) {
        ZAV_DEBUG("Zav file invalid\n");
        zavSetLastError(ZAV_ERR_MEDIA_NOT_FOUND);
        return false;
    }
    const std::optional<size_t> index = indexOfCode(code);
    if (index) {
        const IndexItem& item = m_items[*index];
        entry = entryOf(MediaRef{item.offset, item.length});
        if (isServable(entry))
            return true;
    }
    zavSetLastError(ZAV_ERR_INVALID_SUFFIX);
    return false;
}

// Appends the servable items of one page, or of the whole table for page 0. The page is the suffix
// without its last two digits: 1205 belongs to page 12.
void ZavFile::getPageEntryInfos(std::vector<EntryInfo>& entries, int page)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        const IndexItem& item = m_items[i];
        const uint64_t suffix = m_suffixMin + i;
        if ((item.offset == 0 && item.length == 0) || (page != 0 && suffix / 100 != uint64_t(page)))
            continue;
        const EntryInfo entry = entryOf(MediaRef{item.offset, item.length});
        if (isServable(entry))
            entries.push_back(entry);
        else
            ZAV_INFO("entry of suffix %05llu is not inside the file\n", static_cast<unsigned long long>(suffix));
    }
}

// Finds the page image first and the outline second. True with no paths means that the page is
// known but the code has no hot link; false means there is no image to show.
bool ZavFile::getHotAreaInfo(const std::string& code, HotAreaInfo& info)
{
    info.paths.clear();
    if (m_hotLinks.empty())
        return false;
    // Code resolution hands in the full code; the hot links are keyed by its suffix.
    const int length = getSuffixLength();
    const std::string suffix = code.size() == 15 && length > 0 && length < 15 ? code.substr(15 - size_t(length)) : code;
    // A suffix that is not a number becomes 0, hence page 0, and the test below rejects it. For a
    // 15-digit code ending in 00203 with suffix length 5, the page is 2.
    const int64_t s = toInt64(suffix).value_or(0);
    const int64_t page = s / 100;
    if (page <= 0 || page > int64_t(m_imageRefs.size())) {
        ZAV_INFO("Wrong pageNr(%d) from suffixCode(%s), max: %d\n", int(page), suffix.c_str(), int(m_imageRefs.size()));
        return false;
    }
    const ImageRef& image = m_imageRefs[size_t(page - 1)];
    if (!image.valid) {
        ZAV_INFO("No image for page %d of suffixCode(%s)\n", int(page), suffix.c_str());
        return false;
    }
    const HotLink* link = findHotLink(s);
    // A differing page is just logged; the image stays that of the page computed from the suffix.
    if (link && link->page != page)
        ZAV_INFO(
            "Found hotlink based on suffix code(%s), but their page numbers not identical(%d!=%d), proceed anyway ...\n",
            suffix.c_str(), int(link->page), int(page));
    info.image = EntryInfo{m_file.path(), image.ref.length, blockPosition(image.ref.offset), "jpeg"};
    ZAV_DEBUG("Image for %s found, offset: %d, len: %d\n", suffix.c_str(), int(image.ref.offset),
              int(image.ref.length));
    if (!link) {
        ZAV_INFO("Image found, but hotlink for suffix %s is missing.\n", suffix.c_str());
        return true;
    }
    size_t pointCount = 0;
    for (const auto& raw : link->paths) {
        std::vector<HotAreaPoint> path;
        // Starts after the 2-byte count. A point is one kind byte and six 16-bit coordinates, 13
        // bytes; with 4 points the last one starts at 41 and ends at 54, the size of the path.
        for (size_t at = 2; at + 13 <= raw->size(); at += 13) {
            const uint8_t* p = raw->data() + at + 1; // the kind byte is not used
            // Coordinates are signed: control points may lie left of or above the page.
            path.push_back(HotAreaPoint{int16_t(le16(p)), int16_t(le16(p + 2)), int16_t(le16(p + 4)),
                                        int16_t(le16(p + 6)), int16_t(le16(p + 8)), int16_t(le16(p + 10))});
        }
        pointCount += path.size();
        info.paths.push_back(std::move(path));
    }
    ZAV_INFO("suffix: %s hotArea path.size: %d, point count: %d\n", suffix.c_str(), int(info.paths.size()),
             int(pointCount));
    return true;
}

// Needs a 16-byte index item of subfunction type 1 and a record that was read during parsing. The
// checks come before the first write, so item is unchanged when the result is false.
bool ZavFile::getFindGameItem(const std::string& code, FindGameItem& item)
{
    const std::optional<size_t> index = indexOfCode(code);
    if (!index || m_indexItemType != 1) {
        ZAV_DEBUG("aItem: %p or head.index_item_type: %d\n",
                  index ? static_cast<const void*>(&m_items[*index]) : nullptr, int(m_indexItemType));
        return false;
    }
    const IndexItem& entry = m_items[*index];
    if (entry.subfuncType != 1) {
        ZAV_DEBUG("subFuncType of zavcode %s is not 1\n", code.c_str());
        return false;
    }
    const std::string key = format05(m_suffixMin + *index);
    const auto found = m_finds.find(key);
    if (found == m_finds.end()) {
        ZAV_WARN("couldn't find suffix %s in record\n", key.c_str());
        return false;
    }
    const SubfuncFind& record = found->second;
    if (record.head[5] > 2) {
        ZAV_WARN("Unexpected find mode: %d\n", int(record.head[5]));
        return false;
    }
    // The stored mode runs from 0 to 2 and the caller's from 1 to 3.
    item.mode = record.head[5] + 1;
    item.code = code;
    item.failureCount = record.head[0];
    // The item's own media is a list of one; it holds an empty entry when the clip is not inside
    // the file.
    item.medias = {checkedEntry(MediaRef{entry.offset, entry.length})};
    item.targets.clear();
    for (uint32_t target : record.targets)
        item.targets.push_back(format05(target));
    item.foundMedias = checkedEntries(record.correct);
    item.notFoundMedias = checkedEntries(record.incorrect);
    item.reFoundMedias = checkedEntries(record.reFound);
    // Subjects pair with targets by position and are present for stored mode 2. If a target occurs
    // twice, the later subject replaces the earlier one.
    item.subjectMedias.clear();
    for (size_t i = 0; i < record.subject.size() && i < item.targets.size(); ++i)
        item.subjectMedias[item.targets[i]] = checkedEntry(record.subject[i]);
    return true;
}
