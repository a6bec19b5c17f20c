#pragma once

#include "libzavx-universal/containers/ZAVXMLParser.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Reader of "ZOZU/ZAVCode_Resources.xml": the content's identity and code layout, the links from
// codes to media and the table of media resources. Parsed once; read-only afterwards (the lookups
// answer from indexes made by parse()).
class ZAVCodeResource : public ZAVXMLParser
{
public:
    enum ELinkKind { LINK_LEAD = 0, LINK_NORMAL = 1, LINK_FIND_GAME = 2 };

    struct Link {
        virtual ~Link() = default;
        int32_t kind = LINK_NORMAL;
        std::string code;
    };
    struct Link_Normal : Link {
        std::vector<std::string> resourceRefs;
    };
    struct Link_FindGame : Link_Normal {
        int32_t gameMode = 0;
        int32_t failureCount = 0;
        std::vector<std::string> targets;
        std::vector<std::string> foundMedias;
        std::vector<std::string> notFoundMedias;
        std::vector<std::string> reFoundMedias;
    };
    struct Link_FindGame_GenFind : Link_FindGame {
        std::vector<std::string> subjectMedias;
    };
    struct Link_Lead : Link {
        std::string leaderCodeFrom;
        std::string leaderCodeTo;
    };
    struct Resource {
        std::string UUID;
        std::string Description;
        std::string type;
        std::string Format;
        std::string Size;
        std::string Path;
    };

    ZAVCodeResource(const char* bytes, size_t length);

    bool parse();
    int parseV20(const tinyxml2::XMLElement* root);
    std::shared_ptr<Link> findLink(const std::string& code) const;
    bool findResource(const std::string& uuid, Resource& out) const;
    // The resources of the first normal or game link of the code (of any such link for "").
    std::vector<Resource> resourcesOf(const std::string& code) const;

    std::string Version;
    std::string ContentVersion;
    std::string VersionCode;
    std::string PrefixCode;
    std::string PublicationName;
    std::string PublicationID;
    std::string Publisher;
    std::string Editer;
    std::string Language;
    std::string ContentVersionName;
    std::string ContentVersionDescription;
    std::string Author;
    std::string ContentLanguage;
    std::string CreateTime;
    std::string UpdateTime;
    std::string UUID;
    std::string ServiceCode;
    int32_t SuffixCodeLength = 0;
    std::vector<int64_t> codeRanges;
    std::vector<std::shared_ptr<Link>> links;
    std::vector<Resource> resources;

private:
    std::shared_ptr<Link> readLink(const tinyxml2::XMLElement* element) const;
    std::shared_ptr<Link> readGameLink(const tinyxml2::XMLElement* element) const;
    void readCodeInfo(const tinyxml2::XMLElement* root);
    void buildIndexes();

    // A code's link and a UUID's first resource, by position in links and resources.
    std::unordered_map<std::string, size_t> m_linkAt;
    std::unordered_map<std::string, size_t> m_resourceAt;
};
