#pragma once

#include "libzavx-universal/containers/ZAVAbstractMediaFile.h"
#include "libzavx-universal/containers/ZOZUCodeIndex.h"
#include "libzavx-universal/containers/ZOZUExtendInfo.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The media file over one ".zozu" archive: stored ZIP members described by
// "ZOZU/ZAVCode_Resources.xml" (codes, links, resources) and, when present,
// "ZOZU/ExtendInfo.xml" (page images and hot links). Without a parsed code-resource
// description every query answers false or empty.
class ZozuFile : public ZAVAbstractMediaFile
{
public:
    explicit ZozuFile(ZAVFile file);

    bool parse() override;
    int getServiceCode() const override;
    std::vector<int64_t> getCodeRanges() const override;
    int getSuffixLength() const override;
    std::string getPrefixCode() const override;
    std::string getMediaUUID() const override;
    int getLanguageVersion() const override;
    void getSuffixes(std::vector<std::string>& suffixes) const override;
    int getFileType() const override { return 161; }
    bool getHotAreaInfo(const std::string& code, HotAreaInfo& info) override;
    void getPageEntryInfos(std::vector<EntryInfo>& entries, int page) override;
    void getBaseInfo(ProductBaseInfo& info) const override;
    bool getNormalEntryInfo(const std::string& code, EntryInfo& entry) override;
    bool getFindGameItem(const std::string& code, FindGameItem& item) override;

    // Description members larger than this are not read.
    static constexpr uint64_t kMaxDescriptionSize = 16 * 1024 * 1024;

private:
    bool prepareResource();
    void prepareExtendInfo();
    // The member's bytes with a 0 byte after them; none when missing, empty, too large or unread.
    std::unique_ptr<char[]> readMember(const std::string& name, size_t& length);
    const ZipMember* memberNamed(const std::string& name) const;
    bool findMember(const std::string& path, ZipMember& member) const;
    std::vector<EntryInfo> entriesOfRefs(const std::vector<std::string>& refs) const;
    void appendLinkEntries(const ZAVCodeResource::Link& link, std::vector<EntryInfo>& entries) const;
    bool leadRange(int page, int& first, int& last) const;

    std::vector<ZipMember> m_members;
    std::unordered_map<std::string, size_t> m_memberAt; // a name's first member
    std::shared_ptr<ZOZUCodeIndex> m_resource;
    std::shared_ptr<ZOZUExtendInfo> m_extendInfo;
};
