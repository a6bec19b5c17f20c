/*
 * Turns the pieces of a code into served items and looks them up by URL path. Files are opened and
 * packages listed before m_lock is taken, so lookups wait for little more than a swap or an
 * append. Readers get shared pointers, which keep an item and its open file alive after the list
 * has moved on. setServeItems replaces the whole list, so a page image has to be added after it.
 */
#include "libzavx-universal/server/ZAVServeItemList.h"

#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/containers/ZAVFile.h"
#include "libzavx-universal/server/ZAVBuiltInClip.h"
#include "libzavx-universal/server/ZAVMimeTypes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

const size_t kServedNameLength = 32;

// Leaves the file and the served name unset; the caller fills them in before the item is listed,
// since listed items are const.
MediaServeItem itemOf(const PieceInfo& piece, int32_t serveKind)
{
    MediaServeItem item;
    item.serveKind = serveKind;
    item.builtIn = piece.builtIn;
    item.containerPath = piece.containerPath;
    item.length = piece.length;
    item.offset = piece.offset;
    item.mediaType = piece.mediaType;
    return item;
}

} // namespace

// Needs mediaType to be final, as the extension in the served name follows from it.
void ZAVServeItemList::prepareServeItem(MediaServeItem& item)
{
    MimeMatch match = lookupMimeType(item.mediaType);
    item.extension = std::move(match.extension);
    item.mimeType = std::move(match.mimeType);
    item.servedName = randomText(kServedNameLength) + "." + item.extension;
}

void ZAVServeItemList::setServeItems(const std::vector<PieceInfo>& pieces)
{
    std::vector<ItemPtr> items;
    if (pieces.size() != 1 || !keepsSingleItem(pieces.front(), items)) {
        // The cache lives for this call alone, so pieces with the same container path share one
        // open file.
        FileCache files;
        for (const PieceInfo& piece : pieces)
            appendPieceItems(piece, files, items);
    }
    // The lock is declared after items and so released first: the old list, swapped into items, is
    // destroyed without holding it.
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.swap(items);
}

void ZAVServeItemList::addServeItem(const PieceInfo& piece)
{
    FileCache files;
    auto item = std::make_shared<MediaServeItem>(itemOf(piece, 1));
    item->file = containerFile(piece, files);
    prepareServeItem(*item);
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.push_back(std::move(item));
}

// The same single media again: a copy of the listed item, sharing its open file, with a new
// name; the listed object itself is left to the answers that may still be reading it.
bool ZAVServeItemList::keepsSingleItem(const PieceInfo& piece, std::vector<ItemPtr>& replaced) const
{
    ItemPtr current;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // With a page image added to an item the list is longer than one, so the items are made
        // anew.
        if (m_items.size() != 1)
            return false;
        current = m_items.front();
    }
    // A container registered anew at the same path (a replaced file) brings its own open file.
    if (current->builtIn != piece.builtIn || current->containerPath != piece.containerPath
        || current->mediaType != piece.mediaType || current->length != piece.length || current->offset != piece.offset
        || (piece.file && piece.file != current->file))
        return false;
    auto item = std::make_shared<MediaServeItem>(*current);
    prepareServeItem(*item);
    replaced.push_back(std::move(item));
    return true;
}

void ZAVServeItemList::appendPieceItems(const PieceInfo& piece, FileCache& files, std::vector<ItemPtr>& out)
{
    if (piece.builtIn) {
        auto item = std::make_shared<MediaServeItem>(itemOf(piece, 0));
        // The clip lies in memory: whatever the piece said, type, length and offset are those of
        // the clip, and file stays null.
        item->mediaType = "mp3";
        item->length = kBuiltInClipLength;
        item->offset = 0;
        prepareServeItem(*item);
        out.push_back(std::move(item));
        return;
    }
    if (piece.mediaType == "html5") {
        appendPackageItems(piece, files, out);
        return;
    }
    auto item = std::make_shared<MediaServeItem>(itemOf(piece, 0));
    item->file = containerFile(piece, files);
    prepareServeItem(*item);
    out.push_back(std::move(item));
}

// A package of web pages is a ZIP archive of stored members inside the container; each member
// is served under its path in the package so the pages' relative links resolve.
void ZAVServeItemList::appendPackageItems(const PieceInfo& piece, FileCache& files, std::vector<ItemPtr>& out)
{
    ZAVFile archive(piece.containerPath);
    std::vector<ZipMember> members;
    // The end is capped at INT64_MAX so that the cast cannot turn it negative.
    const int64_t end = static_cast<int64_t>(std::min<uint64_t>(piece.offset + piece.length, INT64_MAX));
    if (!archive.mOpen(0) || !archive.getZipEntryInfo(static_cast<int64_t>(piece.offset), end, members)) {
        ZAV_WARN("web-page package at %llu of %s cannot be listed\n", static_cast<unsigned long long>(piece.offset),
                 piece.containerPath.c_str());
        return;
    }
    const auto file = containerFile(piece, files);
    for (const ZipMember& member : members) {
        auto item = std::make_shared<MediaServeItem>(itemOf(piece, 0));
        item->length = member.length;
        // Taken as a position in the container file; piece.offset is not added.
        item->offset = member.offset;
        item->mediaType = member.type;
        item->file = file;
        prepareServeItem(*item);
        // Must follow prepareServeItem, which has just set a random name.
        item->servedName = member.name;
        out.push_back(std::move(item));
    }
}

std::shared_ptr<const ZAVItemFile> ZAVServeItemList::containerFile(const PieceInfo& piece, FileCache& files)
{
    if (piece.file)
        return piece.file;
    const auto cached = files.find(piece.containerPath);
    if (cached != files.end())
        return cached->second;
    int errorNumber = 0;
    auto file = ZAVItemFile::open(piece.containerPath, errorNumber);
    if (!file)
        ZAV_WARN("container %s cannot be opened: %s\n", piece.containerPath.c_str(), std::strerror(errorNumber));
    // A failed open is stored as null too, so a path is tried and warned about once per cache.
    files[piece.containerPath] = file;
    return file;
}

ZAVServeItemList::ItemPtr ZAVServeItemList::find(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const ItemPtr& item : m_items) {
        // The whole path must match: "/a.mp3" has 6 characters for the 5 of "a.mp3". Query text is
        // part of path, so "/a.mp3?x" does not find that item.
        if (path.size() == item->servedName.size() + 1 && path[0] == '/'
            && path.compare(1, std::string::npos, item->servedName) == 0)
            return item;
    }
    return nullptr;
}

std::vector<StreamEntry> ZAVServeItemList::streamInfos(const std::string& urlPrefix) const
{
    std::vector<StreamEntry> out;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const ItemPtr& item : m_items) {
        if (item->serveKind == 1)
            continue;
        StreamEntry entry{item->extension, urlPrefix + item->servedName, item->length};
        if (item->servedName == "index.html" || item->servedName == "index.htm") {
            // Discards the entries gathered so far: a.png, index.html and b.css report index.html
            // alone. Without such a page all play-list items are reported.
            out.assign(1, entry);
            break;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

bool ZAVServeItemList::hotAreaImageInfo(const std::string& urlPrefix, StreamEntry& out) const
{
    // out keeps its old value when no image is listed.
    bool found = false;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const ItemPtr& item : m_items) {
        if (item->serveKind != 1)
            continue;
        out = StreamEntry{item->extension, urlPrefix + item->servedName, item->length};
        found = true;
    }
    return found;
}

std::vector<ZAVServeItemList::ItemPtr> ZAVServeItemList::items() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_items;
}
