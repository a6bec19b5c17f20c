/*
 * Turns the XML description into sorted links, a resource table and indexes for looking both up.
 * parse() fills the identity fields, accepts only version 2.0 and passes the root to parseV20,
 * which reads links, resources and code layout and builds the indexes last. Those indexes hold
 * positions, so links and resources must not be reordered or changed afterwards. m_fieldMap is
 * shared working space that is pointed at new target fields before each fill. Until parse() has
 * succeeded, the lookups find nothing.
 */
#include "libzavx-universal/containers/ZOZUCodeResource.h"

#include "libzavx-universal/ZAVMisc.h"

#include <algorithm>
#include <unordered_set>

using tinyxml2::XMLElement;

ZAVCodeResource::ZAVCodeResource(const char* bytes, size_t length) : ZAVXMLParser(bytes, length) {}

bool ZAVCodeResource::parse()
{
    const XMLElement* root = rootElement("ZAVCodeResources");
    if (!root)
        return false;
    m_fieldMap = {{"Version", &Version},
                  {"ContentVersion", &ContentVersion},
                  {"VersionCode", &VersionCode},
                  {"PrefixCode", &PrefixCode},
                  {"PublicationName", &PublicationName},
                  {"PublicationID", &PublicationID},
                  {"Publisher", &Publisher},
                  {"Editer", &Editer},
                  {"Language", &Language},
                  {"ContentVersionName", &ContentVersionName},
                  {"ContentVersionDescription", &ContentVersionDescription},
                  {"Author", &Author},
                  {"ContentLanguage", &ContentLanguage},
                  {"CreateTime", &CreateTime},
                  {"UpdateTime", &UpdateTime},
                  {"UUID", &UUID}};
    // A missing information element arrives as null and is ignored, so Version stays empty and the
    // check below refuses the document.
    fillMappedFields(root->FirstChildElement("ZAVCodeResourcesInfo"));
    // The comparison is exact and whitespace is kept by the parser, so "2" or " 2.0" is refused as
    // well.
    if (Version != "2.0") {
        ZAV_INFO("Unsupported resource version: %s\n", Version.c_str());
        return false;
    }
    return parseV20(root) != 0;
}

int ZAVCodeResource::parseV20(const XMLElement* root)
{
    for (const XMLElement* e = firstListItem(root, "Links", "Link"); e; e = e->NextSiblingElement("Link")) {
        if (std::shared_ptr<Link> link = readLink(e))
            links.push_back(std::move(link));
    }
    // A later link of a code replaces an earlier one.
    std::unordered_set<std::string> seen;
    std::vector<std::shared_ptr<Link>> kept;
    for (auto link = links.rbegin(); link != links.rend(); ++link) {
        // Walking from the end, the first link met for a code is its last one in the document. For
        // codes 5, 8, 5 this keeps the second 5 and then the 8. Codes are compared as text here,
        // not as numbers.
        if (seen.insert((*link)->code).second)
            kept.push_back(*link);
    }
    // Reversing again restores document order before the stable sort. Should two different code
    // texts read as the same number, they therefore stay in document order.
    links.assign(kept.rbegin(), kept.rend());
    // readLink keeps only links whose code is a number, so the sort key always exists.
    std::stable_sort(links.begin(), links.end(),
                     [](const auto& a, const auto& b) { return *toInt64(a->code) < *toInt64(b->code); });
    for (const XMLElement* e = firstListItem(root, "Resources", "Resource"); e; e = e->NextSiblingElement("Resource")) {
        Resource resource;
        // The map points into the local resource, so it is rebuilt on each turn, and the fill has
        // to happen before the resource is moved into the vector.
        m_fieldMap = {{"UUID", &resource.UUID}, {"Description", &resource.Description},
                      {"type", &resource.type}, {"Format", &resource.Format},
                      {"Size", &resource.Size}, {"Path", &resource.Path}};
        fillMappedFields(e);
        resources.push_back(std::move(resource));
    }
    // The map may still point into a resource that went out of scope with the loop, so it is
    // cleared before anything can write through it.
    m_fieldMap.clear();
    readCodeInfo(root);
    buildIndexes();
    return 1;
}

// Codes are unique among the links by now; of resources sharing a UUID the first is the one found.
void ZAVCodeResource::buildIndexes()
{
    m_linkAt.clear();
    m_resourceAt.clear();
    m_linkAt.reserve(links.size());
    m_resourceAt.reserve(resources.size());
    // emplace leaves an existing key alone, which is what makes the first of several equal UUIDs
    // win in the loop below.
    for (size_t i = 0; i < links.size(); ++i)
        m_linkAt.emplace(links[i]->code, i);
    for (size_t i = 0; i < resources.size(); ++i)
        m_resourceAt.emplace(resources[i].UUID, i);
}

void ZAVCodeResource::readCodeInfo(const XMLElement* root)
{
    const XMLElement* info = root->FirstChildElement("ZAVCodeResourcesInfo");
    const XMLElement* isli = info ? info->FirstChildElement("ISLICodeInfo") : nullptr;
    if (!isli)
        return;
    for (const XMLElement* r = firstListItem(isli, "ZAVCodeRanges", "ZAVCodeRange"); r;
         r = r->NextSiblingElement("ZAVCodeRange")) {
        // Each range adds exactly two entries, start and then end, and an unreadable number
        // becomes 0 instead of being left out. Range n therefore sits at 2n and 2n + 1; skipping a
        // value would shift the ranges after it.
        codeRanges.push_back(toInt64(childText(r, "ZAVCodeStartCode")).value_or(0));
        codeRanges.push_back(toInt64(childText(r, "ZAVCodeEndCode")).value_or(0));
    }
    ServiceCode = childText(isli, "ServiceCode");
    SuffixCodeLength = toInt32(childText(isli, "SuffixCodeLength")).value_or(0);
}

std::shared_ptr<ZAVCodeResource::Link> ZAVCodeResource::readLink(const XMLElement* element) const
{
    const char* type = element->Attribute("Type");
    // CodeMode is a fallback for an absent Type only. A Type that is present but unknown is not
    // retried with CodeMode, and the link is dropped.
    if (!type)
        type = element->Attribute("CodeMode");
    if (!type) {
        ZAV_INFO("Cannot find a valid Link type of ContentVersion: %s\n", ContentVersion.c_str());
        return nullptr;
    }
    const std::string code = childText(element, "ZAVCode");
    if (!toInt64(code)) {
        ZAV_INFO("Link without a numeric ZAVCode skipped: %s\n", code.c_str());
        return nullptr;
    }
    const std::string kind = type;
    std::shared_ptr<Link> link;
    if (kind == "Lead") {
        auto lead = std::make_shared<Link_Lead>();
        // kind must agree with the object created, because resourcesOf relies on it for a
        // static_cast. Its default is LINK_NORMAL, so a lead link left at the default would be
        // cast to the wrong type.
        lead->kind = LINK_LEAD;
        lead->leaderCodeFrom = childText(element, "LeaderCodeFrom");
        lead->leaderCodeTo = childText(element, "LeaderCodeTo");
        link = lead;
    } else if (kind == "Normal") {
        auto normal = std::make_shared<Link_Normal>();
        normal->kind = LINK_NORMAL;
        normal->resourceRefs = readTextList(element, "ResourceRefs", "ResourceRef");
        link = normal;
    } else if (kind == "FindGame") {
        link = readGameLink(element);
    } else {
        ZAV_DEBUG("unexpected type: %s\n", type);
    }
    // The code is set here once for all kinds. An unknown type or game mode leaves link null, and
    // parseV20 then leaves it out of the list.
    if (link)
        link->code = code;
    return link;
}

std::shared_ptr<ZAVCodeResource::Link> ZAVCodeResource::readGameLink(const XMLElement* element) const
{
    const std::string mode = childText(element, "GameMode");
    // 0 marks a mode that is not recognised, which drops the link. The names must match exactly,
    // including case and surrounding spaces.
    const int32_t gameMode = mode == "RandomFind" ? 1 : mode == "OrderFind" ? 2 : mode == "RandomGenFind" ? 3 : 0;
    if (gameMode == 0) {
        ZAV_DEBUG("unexpected GameMode: %s\n", mode.c_str());
        return nullptr;
    }
    std::shared_ptr<Link_FindGame> game;
    // Mode 3 needs the derived type, whose subjectMedias has to be filled while the pointer still
    // has that type. The remaining lists exist in the base type and are read below for all three
    // modes.
    if (gameMode == 3) {
        auto genFind = std::make_shared<Link_FindGame_GenFind>();
        genFind->subjectMedias = readTextList(element, "SubjectMedias", "ResourceRef");
        game = genFind;
    } else {
        game = std::make_shared<Link_FindGame>();
    }
    game->kind = LINK_FIND_GAME;
    game->gameMode = gameMode;
    // A count that is not a number counts as absent.
    game->failureCount = toInt32(childText(element, "FailureCount")).value_or(0);
    game->resourceRefs = readTextList(element, "ResourceRefs", "ResourceRef");
    game->targets = readTextList(element, "Targets", "Target");
    game->foundMedias = readTextList(element, "FoundMedias", "ResourceRef");
    game->notFoundMedias = readTextList(element, "NotFoundMedias", "ResourceRef");
    game->reFoundMedias = readTextList(element, "ReFoundMedias", "ResourceRef");
    return game;
}

std::shared_ptr<ZAVCodeResource::Link> ZAVCodeResource::findLink(const std::string& code) const
{
    const auto found = m_linkAt.find(code);
    return found != m_linkAt.end() ? links[found->second] : nullptr;
}

bool ZAVCodeResource::findResource(const std::string& uuid, Resource& out) const
{
    const auto found = m_resourceAt.find(uuid);
    if (found == m_resourceAt.end())
        return false;
    out = resources[found->second];
    return true;
}

std::vector<ZAVCodeResource::Resource> ZAVCodeResource::resourcesOf(const std::string& code) const
{
    std::shared_ptr<Link> link;
    if (code.empty()) {
        // The links are sorted by number, so the empty code picks the lowest one that is not a
        // lead link: with a lead link 1 and normal links 5 and 9 it is 5.
        const auto first = std::find_if(links.begin(), links.end(), [](const auto& l) { return l->kind != LINK_LEAD; });
        link = first != links.end() ? *first : nullptr;
    } else {
        link = findLink(code);
    }
    std::vector<Resource> found;
    // This guard protects the cast below, since Link_Lead has no resourceRefs. Game links pass it
    // because Link_FindGame derives from Link_Normal.
    if (!link || link->kind == LINK_LEAD)
        return found;
    for (const std::string& uuid : static_cast<const Link_Normal&>(*link).resourceRefs) {
        Resource resource;
        // A reference without a matching resource is skipped, while order and repeats are kept:
        // references a, x, a with x unknown give two copies of a.
        if (findResource(uuid, resource))
            found.push_back(std::move(resource));
    }
    return found;
}
