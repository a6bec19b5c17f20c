/*
 * Answers queries about codes, pages and hot areas of a ZOZU archive with positions inside the
 * archive file, extracting only its two description members. parse() has to succeed first: it
 * lists the ZIP members, indexes their names, then builds m_resource and, if possible,
 * m_extendInfo. A query goes from a code to a resource path, from there through findMember to a
 * ZipMember, and ends as an EntryInfo holding archive path, length and offset. Codes are handled
 * as text: a prefix followed by five digits, page times 100 plus entry number, so page 12, entry 3
 * is 01203.
 */
#include "libzavx-universal/containers/ZOZUMediaFile.h"

#include "platform/MemoryBacking.h"

#include <algorithm>

namespace {

const char kResourceMember[] = "ZOZU/ZAVCode_Resources.xml";
const char kExtendMember[] = "ZOZU/ExtendInfo.xml";
// From this size on a member's buffer gets its memory at once: page by page, the first writes of
// a large description cost as much as reading it.
const uint64_t kBackedReadSize = 1024 * 1024;

// Pads with zeros to at least five digits and never cuts: 1200 gives "01200", 123456 stays six
// digits long. The 32 bytes hold any 64-bit value with its sign.
std::string format05(int64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%05lld", static_cast<long long>(value));
    return text;
}

// Characters 11 to 15 of a 15-digit code: its five-digit suffix; empty for other texts.
std::string suffixOfCode(const std::string& code)
{
    // Only the length is checked, not that the characters are digits: "123456789001203" gives
    // "01203".
    return code.size() == 15 ? code.substr(10, 5) : std::string();
}

} // namespace

ZozuFile::ZozuFile(ZAVFile file) : ZAVAbstractMediaFile(std::move(file)) {}

bool ZozuFile::parse()
{
    // Dropped before anything can fail, so that a failed second parse() leaves no earlier
    // description answering. The name index has to go too, because emplace below would keep an old
    // position for a name already in it.
    m_resource.reset();
    m_extendInfo.reset();
    m_memberAt.clear();
    if (!m_file.getZipEntryInfo(m_members)) {
        ZAV_INFO("get zip EntryInfo error %s\n", m_file.path().c_str());
        return false;
    }
    // Needed before the descriptions are prepared, since readMember finds them through this index.
    for (size_t i = 0; i < m_members.size(); ++i)
        m_memberAt.emplace(m_members[i].name, i);
    // An archive cut short, or with other bytes between its members, is not read in part.
    if (!m_file.zipWalkReachedDirectory()) {
        ZAV_INFO("zip members of %s do not reach the central directory\n", m_file.path().c_str());
        return false;
    }
    if (!prepareResource()) {
        ZAV_INFO("Unable to prepareResource.\n");
        return false;
    }
    // Its outcome is not checked: without page images the archive still parses, and only
    // getHotAreaInfo then answers false.
    prepareExtendInfo();
    return true;
}

bool ZozuFile::prepareResource()
{
    size_t length = 0;
    std::unique_ptr<char[]> text = readMember(kResourceMember, length);
    if (!text) {
        ZAV_INFO("Unable to extract ZAVCode_Resources.xml from file %s\n", m_file.path().c_str());
        return false;
    }
    // The index takes over the buffer, so text is empty from here on.
    auto resource = std::make_shared<ZOZUCodeIndex>(std::move(text), length);
    if (!resource->parse()) {
        ZAV_INFO("Unable to parse ZAVCodeResource.\n");
        return false;
    }
    // Set only after a successful parse, so a non-null m_resource means a parsed one; the queries
    // test nothing else.
    m_resource = std::move(resource);
    return true;
}

void ZozuFile::prepareExtendInfo()
{
    size_t length = 0;
    const std::unique_ptr<char[]> text = readMember(kExtendMember, length);
    if (!text)
        return;
    ZAV_INFO("Found extendInfo ...\n");
    // The buffer is only lent here and is freed when this method returns, so parse() has to run
    // before that.
    auto info = std::make_shared<ZOZUExtendInfo>(text.get(), length);
    if (info->parse())
        m_extendInfo = std::move(info);
}

// Seeks to the member's offset and reads its bytes as they stand, with no decompression. Every
// failure returns null and leaves length at 0.
std::unique_ptr<char[]> ZozuFile::readMember(const std::string& name, size_t& length)
{
    length = 0;
    const ZipMember* member = memberNamed(name);
    if (!member || member->length == 0)
        return nullptr;
    // Tested before the allocation, so a huge length stated in the archive costs no memory.
    if (member->length > kMaxDescriptionSize) {
        ZAV_INFO("member %s is too large (%llu bytes)\n", name.c_str(),
                 static_cast<unsigned long long>(member->length));
        return nullptr;
    }
    bool closeAfter = false;
    if (!openForUse(closeAfter))
        return nullptr;
    // Not zeroed first: the read fills it, and a short read gives what it read.
    std::unique_ptr<char[]> text(new char[member->length + 1]);
    if (member->length >= kBackedReadSize)
        platform::BackForFilling(text.get(), member->length + 1);
    // Stays 0 when the seek misses, so that case also passes the close below before it returns
    // null.
    int64_t read = 0;
    if (m_file.seek(int64_t(member->offset)) == int64_t(member->offset))
        read = m_file.read(text.get(), int64_t(member->length));
    if (closeAfter)
        m_file.close();
    if (read <= 0)
        return nullptr;
    // The count actually read, not the member's stated length; the 0 byte goes right behind it, in
    // the extra byte allocated above.
    length = size_t(read);
    text[length] = 0;
    return text;
}

// The pointer leads into m_members and holds only until the next parse() refills that list.
const ZipMember* ZozuFile::memberNamed(const std::string& name) const
{
    const auto found = m_memberAt.find(name);
    return found != m_memberAt.end() ? &m_members[found->second] : nullptr;
}

// Resource paths are relative to the ZOZU folder: "a/b.mp3" is looked up as "ZOZU/a/b.mp3", by
// exact text. On false, member is left as it was.
bool ZozuFile::findMember(const std::string& path, ZipMember& member) const
{
    const ZipMember* found = memberNamed("ZOZU/" + path);
    if (!found)
        return false;
    member = *found;
    return true;
}

int ZozuFile::getServiceCode() const
{
    // A service code that is not a number gives -1 as well, which getHotAreaInfo treats like any
    // other non-zero code.
    return m_resource ? toInt32(m_resource->info().ServiceCode).value_or(-1) : -1;
}

std::vector<int64_t> ZozuFile::getCodeRanges() const
{
    return m_resource ? m_resource->info().codeRanges : std::vector<int64_t>();
}

int ZozuFile::getSuffixLength() const
{
    return m_resource ? m_resource->info().SuffixCodeLength : 0;
}

std::string ZozuFile::getPrefixCode() const
{
    return m_resource ? m_resource->info().PrefixCode : std::string();
}

std::string ZozuFile::getMediaUUID() const
{
    return m_resource ? m_resource->info().UUID : std::string();
}

int ZozuFile::getLanguageVersion() const
{
    return m_resource ? toInt32(m_resource->info().ContentVersion).value_or(0) : 0;
}

void ZozuFile::getSuffixes(std::vector<std::string>& suffixes) const
{
    if (!m_resource)
        return;
    // Added behind what the caller's list already holds. With prefix 1234567890, code
    // 123456789001203 becomes 01203.
    for (const auto& link : m_resource->links())
        suffixes.push_back(replaceAll(link->code, m_resource->info().PrefixCode, ""));
}

void ZozuFile::getBaseInfo(ProductBaseInfo& info) const
{
    if (!m_resource)
        return;
    const char* unknown = "\xE6\x9C\xAA\xE7\x9F\xA5"; // "unknown", as the shop shows a missing value
    info.author = m_resource->info().Author;
    info.fileFormat = "zozu";
    info.goodsName = m_resource->info().PublicationName;
    info.language = unknown;
    info.producer = m_resource->info().Publisher;
    info.productImgUrl.clear();
    info.publicationName = info.goodsName;
    info.publisher = info.producer;
    info.publishing = info.publisher;
    // A negative size is raised to 0 first; cast to unsigned it would show as an enormous number.
    info.size = std::to_string(static_cast<unsigned long long>(std::max<int64_t>(m_file.size(), 0)));
    info.timeBuying = unknown;
    info.uuid = getMediaUUID();
}

// Uses only the first resource of the code. On failure the last error is set and entry keeps its
// old content.
bool ZozuFile::getNormalEntryInfo(const std::string& code, EntryInfo& entry)
{
    const std::vector<ZAVCodeResource::Resource> found = m_resource ? m_resource->resourcesOf(code)
                                                                    : std::vector<ZAVCodeResource::Resource>();
    ZipMember member;
    if (found.empty() || !findMember(found.front().Path, member)) {
        zavSetLastError(ZAV_ERR_INVALID_SUFFIX);
        return false;
    }
    entry = EntryInfo{m_file.path(), member.length, member.offset, suffixOf(found.front().Path)};
    return true;
}

// Gives exactly one entry per reference, in order; one that can't be resolved becomes an entry of
// length 0 with no type. getFindGameItem relies on this to pair media with targets by position.
// m_resource must not be null.
std::vector<EntryInfo> ZozuFile::entriesOfRefs(const std::vector<std::string>& refs) const
{
    std::vector<EntryInfo> entries;
    for (const std::string& uuid : refs) {
        ZAVCodeResource::Resource resource;
        ZipMember member;
        if (m_resource->findResource(uuid, resource) && findMember(resource.Path, member))
            entries.push_back(EntryInfo{m_file.path(), member.length, member.offset, member.type});
        else
            entries.push_back(EntryInfo{m_file.path(), 0, 0, std::string()});
    }
    return entries;
}

// Unlike entriesOfRefs, leaves out references that can't be resolved, so positions don't match the
// link's list.
void ZozuFile::appendLinkEntries(const ZAVCodeResource::Link& link, std::vector<EntryInfo>& entries) const
{
    // The cast is unchecked: callers must not pass a Lead link.
    for (const std::string& uuid : static_cast<const ZAVCodeResource::Link_Normal&>(link).resourceRefs) {
        ZAVCodeResource::Resource resource;
        ZipMember member;
        if (m_resource->findResource(uuid, resource) && findMember(resource.Path, member))
            entries.push_back(EntryInfo{m_file.path(), member.length, member.offset, member.type});
    }
}

// The entry numbers of a page: a Lead link of the page code names them in the last two digits
// of LeaderCodeFrom and LeaderCodeTo; without one (or with texts that are not numbers) 1 to 99.
bool ZozuFile::leadRange(int page, int& first, int& last) const
{
    first = 1;
    last = 99;
    // Entry number 00 stands for the page itself: page 12 is looked up as the prefix plus "01200".
    const std::shared_ptr<ZAVCodeResource::Link> link = m_resource->findLink(m_resource->info().PrefixCode
                                                                             + format05(int64_t(page) * 100));
    if (!link || link->kind != ZAVCodeResource::LINK_LEAD)
        return false;
    const auto& lead = static_cast<const ZAVCodeResource::Link_Lead&>(*link);
    // Index 13 is where the last two digits of a 15-digit code begin: one ending in 01205 gives 5.
    // The size test keeps substr from throwing on shorter texts.
    const auto from = lead.leaderCodeFrom.size() > 13 ? toInt32(lead.leaderCodeFrom.substr(13)) : std::nullopt;
    const auto to = lead.leaderCodeTo.size() > 13 ? toInt32(lead.leaderCodeTo.substr(13)) : std::nullopt;
    if (from && to) {
        // Both ends stay within two digits, so the numbers can't run into the next page. A first
        // above last makes the caller's loop do nothing.
        first = std::clamp(*from, 0, 99);
        last = std::clamp(*to, 0, 99);
    }
    return true;
}

// Page 0 replaces entries with the media of all links except Lead links; a higher page adds to
// entries, and a negative one changes nothing.
void ZozuFile::getPageEntryInfos(std::vector<EntryInfo>& entries, int page)
{
    if (!m_resource || page < 0)
        return;
    if (page == 0) {
        entries.clear();
        for (const auto& link : m_resource->links()) {
            if (link->kind != ZAVCodeResource::LINK_LEAD)
                appendLinkEntries(*link, entries);
        }
        return;
    }
    int first = 1;
    int last = 99;
    leadRange(page, first, last);
    // For page 12 with range 1 to 3 this tries 01201, 01202 and 01203. Numbers without a resource
    // are skipped, though each sets the last error.
    for (int n = first; n <= last; ++n) {
        EntryInfo entry;
        if (getNormalEntryInfo(m_resource->info().PrefixCode + format05(int64_t(page) * 100 + n), entry))
            entries.push_back(entry);
    }
}

// True means the page image was found; paths may still be empty when the page has no hot link for
// the code.
bool ZozuFile::getHotAreaInfo(const std::string& code, HotAreaInfo& info)
{
    if (!m_extendInfo)
        return false;
    info.paths.clear();
    const std::optional<int32_t> suffix = toInt32(suffixOfCode(code));
    // With service code 0 the page comes from the suffix, 01203 / 100 = 12; otherwise page 1 is
    // used whatever the code.
    const std::optional<int32_t> page = getServiceCode() == 0
                                            ? (suffix ? std::optional<int32_t>(*suffix / 100) : std::nullopt)
                                            : std::optional<int32_t>(1);
    // Pages are matched as text without leading zeros: suffix 00103 looks for "1", not "001".
    const std::string pageText = page ? std::to_string(static_cast<unsigned>(*page)) : std::string("-");
    size_t pageIndex = 0;
    const ZOZUExtendInfo::Page* found = m_extendInfo->findPage(pageText, &pageIndex);
    if (!found) {
        ZAV_DEBUG("Page for %s not found.\n", code.c_str());
        return false;
    }
    ZipMember image;
    if (!findMember(found->pageImg, image)) {
        ZAV_DEBUG("Unable to get entryInfo of pageImage, suffix: %s\n", code.c_str());
        return false;
    }
    info.image = EntryInfo{m_file.path(), image.length, image.offset, suffixOf(found->pageImg)};
    const ZOZUExtendInfo::Hotlink* hotlink = m_extendInfo->findHotlink(pageIndex, code);
    if (!hotlink) {
        ZAV_DEBUG("Image found, but hotlink for suffix %s is missing.\n", code.c_str());
        return true;
    }
    size_t points = 0;
    for (const ZOZUExtendInfo::Path& path : hotlink->paths) {
        std::vector<HotAreaPoint> out;
        for (const ZOZUExtendInfo::Point& p : path) {
            const auto x1 = toInt32(p.x1), y1 = toInt32(p.y1), x2 = toInt32(p.x2);
            const auto y2 = toInt32(p.y2), x3 = toInt32(p.x3), y3 = toInt32(p.y3);
            // A point with a coordinate that is not a number counts as absent.
            if (x1 && y1 && x2 && y2 && x3 && y3)
                out.push_back(HotAreaPoint{*x1, *y1, *x2, *y2, *x3, *y3});
        }
        // A path is kept even when all its points were dropped, so info.paths lines up with the
        // hot link's paths.
        points += out.size();
        info.paths.push_back(std::move(out));
    }
    ZAV_DEBUG("suffix: %s hotArea path.size: %d, point count: %d\n", code.c_str(), int(info.paths.size()), int(points));
    return true;
}

bool ZozuFile::getFindGameItem(const std::string& code, FindGameItem& item)
{
    const std::shared_ptr<ZAVCodeResource::Link> link = m_resource ? m_resource->findLink(code) : nullptr;
    if (!link || link->kind != ZAVCodeResource::LINK_FIND_GAME)
        return false;
    // The kind test above is what permits this unchecked cast.
    const auto& game = static_cast<const ZAVCodeResource::Link_FindGame&>(*link);
    item.mode = game.gameMode;
    item.code = code;
    item.failureCount = game.failureCount;
    item.targets.clear();
    for (const std::string& target : game.targets) {
        ZAV_DEBUG("link_findGame.t: %s\n", target.c_str());
        // Targets of another length are dropped, so item.targets can be shorter than game.targets.
        if (target.size() == 15)
            item.targets.push_back(suffixOfCode(target));
    }
    item.medias = entriesOfRefs(game.resourceRefs);
    item.foundMedias = entriesOfRefs(game.foundMedias);
    item.notFoundMedias = entriesOfRefs(game.notFoundMedias);
    item.reFoundMedias = entriesOfRefs(game.reFoundMedias);
    const auto* genFind = dynamic_cast<const ZAVCodeResource::Link_FindGame_GenFind*>(&game);
    if (game.gameMode == 3 && genFind) {
        const std::vector<EntryInfo> subjects = entriesOfRefs(genFind->subjectMedias);
        item.subjectMedias.clear();
        // Pairs by position in game.targets, not in item.targets, whose positions shift when a
        // target is dropped. Stops at the shorter list; if a suffix occurs twice, the later
        // subject wins.
        for (size_t i = 0; i < subjects.size() && i < game.targets.size(); ++i) {
            if (game.targets[i].size() == 15)
                item.subjectMedias[suffixOfCode(game.targets[i])] = subjects[i];
        }
    }
    return true;
}
