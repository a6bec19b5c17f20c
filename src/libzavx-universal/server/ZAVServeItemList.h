#pragma once

#include "libzavx-universal/server/ZAVServeRecords.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The served items of the last handled code, under one lock. Items are never changed once
// listed: a new code, or the same media again, lists new item objects, and an answer that
// holds an old one finishes with it undisturbed.
class ZAVServeItemList
{
public:
    using ItemPtr = std::shared_ptr<const MediaServeItem>;

    // Replaces the items by those of the pieces: a web-page package becomes one item per
    // member, the built-in piece the built-in clip. One piece equal to the one listed item
    // keeps its bytes under a new served name.
    void setServeItems(const std::vector<PieceInfo>& pieces);
    // Appends the page image of the code (serve kind 1).
    void addServeItem(const PieceInfo& piece);
    // The item whose "/" + served name equals the decoded path, or null.
    ItemPtr find(const std::string& path) const;
    // Records of the play-list items, urlPrefix + served name each; a package reports its
    // start page alone.
    std::vector<StreamEntry> streamInfos(const std::string& urlPrefix) const;
    // The page image, when one is listed (the last one wins).
    bool hotAreaImageInfo(const std::string& urlPrefix, StreamEntry& out) const;
    std::vector<ItemPtr> items() const;

    // Sets the extension, the MIME type and a new random served name.
    static void prepareServeItem(MediaServeItem& item);

private:
    using FileCache = std::map<std::string, std::shared_ptr<const ZAVItemFile>>;

    static void appendPieceItems(const PieceInfo& piece, FileCache& files, std::vector<ItemPtr>& out);
    static void appendPackageItems(const PieceInfo& piece, FileCache& files, std::vector<ItemPtr>& out);
    static std::shared_ptr<const ZAVItemFile> containerFile(const PieceInfo& piece, FileCache& files);
    bool keepsSingleItem(const PieceInfo& piece, std::vector<ItemPtr>& replaced) const;

    mutable std::mutex m_lock;
    std::vector<ItemPtr> m_items;
};
