#pragma once

#include "libzavx-universal/containers/ZOZUCodeResource.h"
#include "libzavx-universal/containers/ZOZUResourceOutline.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The code-resource description of a ".zozu" file, answering exactly as ZAVCodeResource does
// after reading the whole document, without reading it whole first: parse() outlines the text
// (ZOZUResourceOutline) and reads only the content information; a code's link and a UUID's
// resource are read from the elements that can hold them, put into a small document of their own
// (the content information, those elements) that ZAVCodeResource reads. The whole document is
// read only when something needs every link (the code list, page 0, the first link), or at once
// when the outline declines the text. Safe to use from several threads.
class ZOZUCodeIndex
{
public:
    // text holds length bytes and a 0 byte after them. threads and minPiece: how the text is
    // outlined (outlineCodeResources).
    ZOZUCodeIndex(std::unique_ptr<char[]> text, size_t length, unsigned threads = kOutlineThreads,
                  size_t minPiece = kOutlineMinPiece);
    ~ZOZUCodeIndex();
    ZOZUCodeIndex(const ZOZUCodeIndex&) = delete;
    ZOZUCodeIndex& operator=(const ZOZUCodeIndex&) = delete;

    // As ZAVCodeResource::parse; once.
    bool parse();
    // The content information and code layout: Version to UUID, ServiceCode, SuffixCodeLength,
    // codeRanges (its links and resources are not the file's).
    const ZAVCodeResource& info() const { return *m_infoReader; }
    std::shared_ptr<ZAVCodeResource::Link> findLink(const std::string& code) const;
    bool findResource(const std::string& uuid, ZAVCodeResource::Resource& out) const;
    std::vector<ZAVCodeResource::Resource> resourcesOf(const std::string& code) const;
    // Every link, sorted, as ZAVCodeResource holds them; reads the whole document on first use.
    const std::vector<std::shared_ptr<ZAVCodeResource::Link>>& links() const;
    // The text was outlined (else it was read whole at parse) and the whole document has been
    // read since (tests).
    bool outlined() const { return m_outlined; }
    bool wholeRead() const;

    // The most threads an outline uses (texts of a few MiB and more).
    static constexpr unsigned kOutlineThreads = 8;

private:
    using Items = std::vector<ZOZUResourceOutline::Item>;
    // Items whose key may be key: equal plain keys and every key that is not plain, in order.
    struct KeyIndex;
    struct Keys {
        const Items* items = nullptr;
        std::unique_ptr<KeyIndex> index; // made at the second lookup
        unsigned lookups = 0;
    };
    std::vector<uint32_t> candidates(Keys& keys, const std::string& key) const;
    // Reads the content information with these links and resources as a document of its own.
    std::unique_ptr<ZAVCodeResource> readSmall(const std::vector<uint32_t>& links,
                                               const std::vector<uint32_t>& resources, bool* parsed = nullptr) const;
    // Under m_mutex:
    const ZAVCodeResource& whole() const;
    std::shared_ptr<ZAVCodeResource::Link> linkOf(const std::string& code) const;
    bool resourceOf(const std::string& uuid, ZAVCodeResource::Resource& out) const;

    std::unique_ptr<char[]> m_text;
    size_t m_length = 0;
    unsigned m_threads = kOutlineThreads;
    size_t m_minPiece = kOutlineMinPiece;
    bool m_outlined = false;
    ZOZUResourceOutline m_outline;
    std::unique_ptr<ZAVCodeResource> m_info;
    const ZAVCodeResource* m_infoReader = nullptr;

    mutable std::mutex m_mutex;
    mutable std::unique_ptr<ZAVCodeResource> m_whole;
    mutable bool m_wholeParsed = false;
    mutable Keys m_linkKeys;
    mutable Keys m_resourceKeys;
    // Answers given, so a skipped link is read (and logged) once.
    mutable std::unordered_map<std::string, std::shared_ptr<ZAVCodeResource::Link>> m_linkOf;
    mutable std::unordered_map<std::string, std::unique_ptr<ZAVCodeResource::Resource>> m_resourceOf;
};
