/*
 * Holds the decoded tables of one binary container and the lookups over them. The private readers
 * share the inherited file's single position, and several continue where the previous one stopped,
 * so their order matters. They fill the members below, and the public lookups combine these: a
 * code gives an index into m_items, and its suffix leads to find records, pages and hot links.
 * parse() therefore has to succeed before the lookups mean anything.
 */
#pragma once

#include "libzavx-universal/containers/ZAVAbstractMediaFile.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The media file over one ".zav" binary container. parse() reads and checks the header, the
// index table with its find records, the extended head with the page images and hot links, and
// the service-code block; every other operation answers from what parse() stored.
class ZavFile : public ZAVAbstractMediaFile
{
public:
    // Takes the file object over by move; parse() is a separate step.
    explicit ZavFile(ZAVFile file);

    bool parse() override;
    int getServiceCode() const override { return m_serviceCode; }
    std::vector<int64_t> getCodeRanges() const override;
    int getSuffixLength() const override;
    std::string getPrefixCode() const override;
    std::string getMediaUUID() const override;
    int getLanguageVersion() const override { return m_languageVersion; }
    void getSuffixes(std::vector<std::string>& suffixes) const override;
    int getFileType() const override { return 160; }
    bool getHotAreaInfo(const std::string& code, HotAreaInfo& info) override;
    void getPageEntryInfos(std::vector<EntryInfo>& entries, int page) override;
    void getBaseInfo(ProductBaseInfo& info) const override;
    bool getNormalEntryInfo(const std::string& code, EntryInfo& entry) override;
    bool getFindGameItem(const std::string& code, FindGameItem& item) override;

private:
    // One slot per suffix: item i belongs to suffix m_suffixMin + i.
    struct IndexItem {
        uint32_t offset = 0; // 16-byte units
        // In bytes, unlike the offset.
        uint32_t length = 0;
        // 0 means none, which is also what 8-byte items get; 1 is a find record.
        uint32_t subfuncType = 0;
        uint32_t subfuncOffset = 0; // 16-byte units
    };
    struct MediaRef {
        uint32_t offset = 0; // 16-byte units
        uint32_t length = 0;
    };
    struct SubfuncFind {
        // Bytes 0 to 4 are the failure count and the numbers of targets, correct, incorrect and
        // reFound references; byte 5 is the mode.
        std::array<uint8_t, 8> head{};
        std::vector<uint32_t> targets;
        // subject is filled for mode 2 and then runs parallel to targets.
        std::vector<MediaRef> correct, incorrect, reFound, subject;
    };
    struct ImageRef {
        MediaRef ref;
        bool valid = false; // a dropped image keeps its page's slot
    };
    struct HotLink {
        uint32_t id = 0;
        uint16_t page = 0;
        uint8_t pathCount = 0;
        // Copies of a link share these bytes instead of duplicating them.
        std::vector<std::shared_ptr<std::vector<uint8_t>>> paths; // raw path_t bytes
    };

    bool parseStages();
    bool readHeader();
    bool checkIndexTable();
    void readSubfuncs();
    void readSubfuncRecord(uint32_t suffix);
    // Appends count references from the current position.
    bool readMediaRefs(uint32_t count, std::vector<MediaRef>& refs);
    bool parseExtendHead();
    bool parseImageAndHotArea();
    bool readImageRefs();
    bool decodeHotLinks(const std::vector<uint8_t>& data, size_t length);
    const HotLink* findHotLink(int64_t id) const;
    bool readServiceBlock();
    bool readAt(uint64_t position, void* buffer, size_t length);
    bool seekBlock(uint32_t blocks);
    // Empty when the code does not belong to this container; otherwise an index valid for m_items.
    std::optional<size_t> indexOfCode(const std::string& code) const;
    EntryInfo entryOf(const MediaRef& ref) const;
    bool fitsInFile(const EntryInfo& entry) const;
    bool isServable(const EntryInfo& entry) const;
    EntryInfo checkedEntry(const MediaRef& ref) const;
    std::vector<EntryInfo> checkedEntries(const std::vector<MediaRef>& refs) const;
    std::string mediaType() const { return m_audioFormat == 0 ? "mp3" : "ogg"; }

    bool m_parsed = false;
    // Header.
    uint8_t m_version = 0;
    uint64_t m_prefixNumber = 0;
    uint8_t m_audioFormat = 0;
    // 0 for 8-byte index items, 1 for 16-byte ones.
    uint8_t m_indexItemType = 0;
    std::array<uint16_t, 256> m_bookName{};
    std::array<uint16_t, 256> m_publishing{};
    std::array<uint8_t, 16> m_mediaUUID{};
    uint32_t m_indexTableOffset = 0;
    uint32_t m_extendHeadLength = 0;
    // Index table.
    uint32_t m_checksum = 0;
    // Both suffix bounds are inclusive.
    uint32_t m_suffixMin = 0;
    uint32_t m_suffixMax = 0;
    std::vector<IndexItem> m_items;
    // Keyed by the suffix padded to five digits.
    std::map<std::string, SubfuncFind> m_finds;
    // Extended head.
    uint16_t m_languageVersion = 0;
    uint32_t m_imageAndAreaOffset = 0;
    uint32_t m_serviceBlockOffset = 0;
    uint32_t m_serviceBlockSize = 0;
    uint32_t m_imageAndAreaHeadLen = 0;
    // Counts dropped images too, since their references still take up room in the block.
    uint16_t m_imageCount = 0;
    uint16_t m_areaCount = 0;
    // Page n is at index n - 1.
    std::vector<ImageRef> m_imageRefs;
    std::vector<HotLink> m_hotLinks;
    std::unordered_map<uint32_t, size_t> m_hotLinkAt; // an id's first hot link
    // Service-code block.
    int m_serviceCode = 0;
    // Flat pairs: first and last bound of each range, both inclusive.
    std::vector<uint64_t> m_codeRanges;
};
