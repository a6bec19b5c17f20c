/*
 * Keeps the list of registered containers and finds the one a code, prefix or UUID belongs to. A
 * registration checks the type, opens the file, and ends in doCacheMediaFile, which parses the
 * container and appends it unless its media UUID is known. Lookups walk the list in order of
 * registration and hand out shared pointers, so an item stays valid for its holder after it is
 * removed from the list. One mutex guards the list and the default flags, which decide between
 * containers that answer to the same code. Open files for serving are kept apart, in m_open or,
 * for streams, in the item.
 */
#include "libzavx-universal/ZAVFileManager.h"

#include "libzavx-universal/containers/ZAVFile.h"
#include "libzavx-universal/containers/ZAVMediaFile.h"
#include "libzavx-universal/containers/ZOZUMediaFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int kZavType = 160;
const int kZozuType = 161;
// Cover-image suffixes longer than this, or with other than letters and digits, are refused:
// the suffix comes from the file and becomes part of a path.
const size_t kMaxImageSuffix = 8;

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// UTF-8 bytes can be.
std::string lowerText(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Returns 0 for a path that is not a container; callers use that as their filter.
int typeOfSuffix(const std::string& path)
{
    const std::string suffix = lowerText(suffixOf(path));
    return suffix == "zav" ? kZavType : suffix == "zozu" ? kZozuType : 0;
}

// A stream of our own over the caller's stream's file: a new open file description (its own
// position), so the registry never moves or closes the caller's stream.
FILE* reopenStream(FILE* stream)
{
    const int fd = stream ? ::fileno(stream) : -1;
    if (fd < 0)
        return nullptr;
    // Opening the /proc entry gives the descriptor a file position of its own, which a plain
    // duplicate would share with the caller's stream.
    int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (own < 0)
        own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return nullptr;
    // On success the new stream owns the descriptor and closes it with itself, so it is closed by
    // hand just on failure.
    FILE* copy = ::fdopen(own, "rb");
    if (!copy)
        ::close(own);
    return copy;
}

} // namespace

int ZAVFileManager::addFile(const std::string& path)
{
    ZAV_DEBUG("%s: %s\n", "addFile", path.c_str());
    if (typeOfSuffix(path) == 0)
        return 0;
    // The null record tells doCacheMediaFile that there is no goods information; it then creates
    // an empty one.
    BaseInfoPtr none;
    return cacheMediaFile(path, none);
}

int ZAVFileManager::addFile(FILE* stream, int type)
{
    ZAV_DEBUG("%s: fd: %p\n", "addFile", static_cast<void*>(stream));
    if (type != kZavType && type != kZozuType)
        return 0;
    BaseInfoPtr none;
    return cacheMediaFile(stream, type, none);
}

void ZAVFileManager::addPath(const std::string& folder)
{
    // Results are ignored, so a damaged container does not keep the rest of the folder from being
    // registered.
    for (const std::string& entry : platform::ListFolder(folder)) {
        if (typeOfSuffix(entry) == 0)
            continue;
        BaseInfoPtr none;
        cacheMediaFile(entry, none);
    }
}

// Callers check the type first, since anything but 161 is treated as a ".zav" container here.
ZAVFileManager::MediaPtr ZAVFileManager::makeMediaFile(int type, ZAVFile file)
{
    if (type == kZozuType)
        return std::make_shared<ZozuFile>(std::move(file));
    return std::make_shared<ZavFile>(std::move(file));
}

int ZAVFileManager::cacheMediaFile(const std::string& path, BaseInfoPtr& info)
{
    const int type = typeOfSuffix(path);
    if (type == 0) {
        ZAV_INFO("wrong media file suffix: %s\n", suffixOf(path).c_str());
        return 0;
    }
    int errorNumber = 0;
    ZAVItemFile::Identity identity;
    // The file is opened for serving before it is parsed. The identity obtained here is stored in
    // the item and handed back to m_open when containerFile asks for the file.
    if (!m_open.add(path, identity, errorNumber)) {
        ZAV_ERROR("CreateFile(%s) with returned error(%d)\n", path.c_str(), errorNumber);
        zavSetLastError(ZAV_ERR_OPEN_FILE);
        return 0;
    }
    return doCacheMediaFile(makeMediaFile(type, ZAVFile(path)), info, path, identity, nullptr);
}

int ZAVFileManager::cacheMediaFile(FILE* stream, int type, BaseInfoPtr& info)
{
    if (type != kZavType && type != kZozuType) {
        ZAV_INFO("wrong media file type: %d\n", type);
        return 0;
    }
    FILE* own = reopenStream(stream);
    if (!own) {
        ZAV_INFO("stream %p cannot be read: %s\n", static_cast<void*>(stream), formatLastError().c_str());
        return 0;
    }
    int errorNumber = 0;
    // The stream is needed twice: own goes to the parser, and this duplicate is kept in the item
    // to serve the media from, as there is no path to open later.
    auto served = ZAVItemFile::duplicate(::fileno(own), errorNumber);
    if (!served) {
        ZAV_INFO("stream %p cannot be read: %s\n", static_cast<void*>(stream), std::strerror(errorNumber));
        std::fclose(own);
        return 0;
    }
    const ZAVItemFile::Identity identity = served->identity();
    return doCacheMediaFile(makeMediaFile(type, ZAVFile(own)), info, std::string(), identity, std::move(served));
}

// The duplicate test and the append run under one hold of the lock, so two registrations of
// one media UUID can never both get in.
int ZAVFileManager::doCacheMediaFile(const MediaPtr& file, BaseInfoPtr& info, const std::string& path,
                                     const ZAVItemFile::Identity& identity,
                                     std::shared_ptr<const ZAVItemFile> streamFile)
{
    // Parsing runs before the lock is taken, so reading a large container does not hold up
    // lookups. On failure the entry that cacheMediaFile put into m_open is taken out again; a
    // stream has none.
    if (!file->parse()) {
        if (!path.empty())
            m_open.remove(path);
        ZAV_INFO("parse media file error[%s].\n", path.c_str());
        // A damaged container says so, instead of the last error of some earlier call.
        zavSetLastError(ZAV_ERR_INVALID_MEDIA);
        return 0;
    }
    auto item = std::make_shared<MediaFileItem>();
    // A record comes in just from addMediaFile. Otherwise an empty one is created, because the
    // lookups read item->baseInfo without a null test.
    if (info)
        item->imagePath = imagePathOf(path, *info);
    else
        info = std::make_shared<ProductBaseInfo>();
    // All containers share this manager's single game state, so quitGameMode ends a game whichever
    // container started it. The pointer leads into the manager and must not be used after it is
    // gone.
    file->setFindGameState(&m_game);
    item->file = file;
    item->baseInfo = info;
    item->identity = identity;
    item->streamFile = std::move(streamFile);
    const std::string uuid = file->getMediaUUID();
    std::lock_guard<std::mutex> lock(m_mutex);
    // For a known UUID the new item is dropped and the registered one keeps its path and goods
    // record, yet the caller gets 1 as for a new container.
    for (const ItemPtr& known : m_items) {
        if (known->file->getMediaUUID() == uuid) {
            ZAV_DEBUG("media file(UUID: %s) already exists, name: %s.\n", uuid.c_str(), path.c_str());
            return 1;
        }
    }
    m_items.push_back(std::move(item));
    return 1;
}

// The cover image is expected beside the container, under the container's name and with the suffix
// of the image URL. An empty result means there is no usable image name.
std::string ZAVFileManager::imagePathOf(const std::string& path, const ProductBaseInfo& info)
{
    if (path.empty() || info.productImgUrl.empty())
        return std::string();
    const std::string suffix = suffixOf(info.productImgUrl);
    // "jpg" passes, while "jpeg2000x" with its 9 characters is refused. Allowing just letters and
    // digits also keeps slashes and dots out of the path.
    const bool plain = !suffix.empty() && suffix.size() <= kMaxImageSuffix
                       && std::all_of(suffix.begin(), suffix.end(), [](char c) {
                              return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                          });
    if (!plain) {
        ZAV_INFO("cover image suffix of %s refused\n", info.productImgUrl.c_str());
        return std::string();
    }
    return withoutSuffix(path) + "." + suffix;
}

// Unlike addFile, this accepts a container only if it carries a goods block with a goods id. The
// file is opened here just to read that block and closed again; cacheMediaFile then opens the path
// anew.
int ZAVFileManager::addMediaFile(const std::string& path)
{
    ZAVFile file(path);
    if (!file.mOpen(0)) {
        ZAV_DEBUG("read %s error: %s\n", path.c_str(), std::strerror(file.lastErrno()));
        return 0;
    }
    auto info = std::make_shared<ProductBaseInfo>();
    const bool hasBlock = getBaseInfoFromFile(file, *info) == 1;
    file.close();
    if (!hasBlock)
        return 0;
    ZAV_DEBUG("add media file(uuid: %s): %s\n", info->uuid.c_str(), path.c_str());
    return cacheMediaFile(path, info);
}

int ZAVFileManager::addMediaFile(FILE* stream, int type)
{
    if (type != kZavType && type != kZozuType)
        return 0;
    // This copy serves to read the goods block alone. cacheMediaFile below gets the caller's
    // stream again and makes its own copy.
    FILE* own = reopenStream(stream);
    if (!own)
        return 0;
    auto info = std::make_shared<ProductBaseInfo>();
    ZAVFile file(own);
    if (getBaseInfoFromFile(file, *info) != 1)
        return 0;
    ZAV_DEBUG("add media file(uuid: %s)\n", info->uuid.c_str());
    return cacheMediaFile(stream, type, info);
}

int ZAVFileManager::getBaseInfoFromFile(ZAVFile& file, ProductBaseInfo& info)
{
    // The leading colons select the free function; without them the method would call itself.
    return ::getBaseInfoFromFile(file, info) ? 1 : 0;
}

bool ZAVFileManager::rangesHold(const ZAVAbstractMediaFile& file, int64_t value)
{
    const std::vector<int64_t> ranges = file.getCodeRanges();
    // The list holds pairs of first and last code, both inclusive. With 100, 199, 300, 399 the
    // value 250 fits neither pair and 300 fits the second. Writing i + 1 on the left keeps an
    // empty list from underflowing, and a last bound without a partner is ignored.
    for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
        if (ranges[i] <= value && value <= ranges[i + 1])
            return true;
    }
    return false;
}

// Pass 1 wants the file marked default, pass 2 takes the first that matches.
ZAVFileManager::ItemPtr ZAVFileManager::findByPrefix(const std::string& key) const
{
    // Takes no lock, because getItem already holds m_mutex and a second lock by the same thread
    // would deadlock.
    for (int pass = 1; pass <= 2; ++pass) {
        for (const ItemPtr& item : m_items) {
            if ((pass == 2 || item->baseInfo->isDefault) && item->file->getPrefixCode() == key)
                return item;
        }
    }
    return nullptr;
}

ZAVFileManager::ItemPtr ZAVFileManager::getItem(int serviceCode, const std::string& code) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The prefix is the part of the code before the suffix: 10 characters for service 0, 12 for
    // service 1. The item's own service code is not compared.
    if (serviceCode == 0 || serviceCode == 1)
        return findByPrefix(code.substr(0, serviceCode == 0 ? 10 : 12));
    if (serviceCode != 2)
        return nullptr;
    // Service 2 has no prefix: the whole code is taken as one number and searched in the
    // containers' ranges, so a code that is not a number finds nothing.
    const std::optional<int64_t> value = toInt64(code);
    if (!value)
        return nullptr;
    for (int pass = 1; pass <= 2; ++pass) {
        for (const ItemPtr& item : m_items) {
            if ((pass == 2 || item->baseInfo->isDefault) && item->file->getServiceCode() == 2
                && rangesHold(*item->file, *value))
                return item;
        }
    }
    return nullptr;
}

// Picks by service code, content version and range, in order of registration; the default flag
// plays no part.
ZAVFileManager::MediaPtr ZAVFileManager::getMedia(int serviceCode, const std::string& code, int contentVersion) const
{
    const std::optional<int64_t> value = toInt64(code);
    if (!value)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ItemPtr& item : m_items) {
        if (item->file->getServiceCode() != serviceCode || item->file->getLanguageVersion() != contentVersion)
            continue;
        if (item->file->getCodeRanges().size() < 2) {
            ZAV_DEBUG("coderange err!!");
            return nullptr;
        }
        if (rangesHold(*item->file, *value))
            return item->file;
    }
    return nullptr;
}

// A container attached as a stream has no path to test; it stays.
ZAVFileManager::ItemPtr ZAVFileManager::getItemByUUID(const std::string& mediaUUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if ((*it)->file->getMediaUUID() != mediaUUID)
            continue;
        const std::string& path = (*it)->file->file().path();
        if (path.empty() || canOpenForRead(path))
            return *it;
        // The path is logged before the erase because it belongs to the item, which may be
        // destroyed by it. Returning right after the erase matters too, since the iterator is no
        // longer valid.
        ZAV_INFO("container %s is gone, dropped\n", (*it)->file->file().path().c_str());
        m_items.erase(it);
        return nullptr;
    }
    return nullptr;
}

// A null result makes mediaInfo2PieceInfo fail the code with the open-file error.
std::shared_ptr<const ZAVItemFile> ZAVFileManager::containerFile(const MediaFileItem& item)
{
    if (item.streamFile)
        return item.streamFile;
    return m_open.get(item.file->file().path(), item.identity);
}

// Unlike rangesHold, an item comes once for each of its ranges that holds the code.
std::vector<ZAVFileManager::MediaPtr> ZAVFileManager::getMediasInRange(int serviceCode, const std::string& code) const
{
    std::vector<MediaPtr> out;
    const std::optional<int64_t> value = toInt64(code);
    if (!value)
        return out;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ItemPtr& item : m_items) {
        if (item->file->getServiceCode() != serviceCode)
            continue;
        const std::vector<int64_t> ranges = item->file->getCodeRanges();
        // With ranges 1 to 10 and 5 to 20, the code value 7 puts the same container into the list
        // twice.
        for (size_t i = 0; i + 1 < ranges.size(); i += 2) {
            if (ranges[i] <= *value && *value <= ranges[i + 1])
                out.push_back(item->file);
        }
    }
    return out;
}

int ZAVFileManager::getBaseInfo(const std::string& mediaUUID, ProductBaseInfo& info) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ItemPtr& item : m_items) {
        if (item->file->getMediaUUID() == mediaUUID) {
            // The caller gets a copy, so a later change of the default flag does not show in it.
            info = *item->baseInfo;
            return 1;
        }
    }
    return 0;
}

std::string ZAVFileManager::getBaseInfoUUID(const std::string& mediaUUID) const
{
    ProductBaseInfo info;
    // An empty text can mean an unknown media UUID as well as a container registered without goods
    // information.
    return getBaseInfo(mediaUUID, info) ? info.uuid : std::string();
}

void ZAVFileManager::listPrefixes(std::vector<std::string>& out) const
{
    out.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    // One entry per container, so containers sharing a prefix make it appear repeatedly.
    for (const ItemPtr& item : m_items)
        out.push_back(item->file->getPrefixCode());
}

void ZAVFileManager::listCodes(const std::string& prefix, const std::string& mediaUUID,
                               std::vector<std::string>& out) const
{
    out.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ItemPtr& item : m_items) {
        // Without a media UUID the first registered container with this prefix answers, even if
        // another one is marked default. Suffixes of several containers are not merged.
        if (item->file->getPrefixCode() == prefix && (mediaUUID.empty() || item->file->getMediaUUID() == mediaUUID)) {
            item->file->getSuffixes(out);
            return;
        }
    }
}

void ZAVFileManager::listMediaFiles(const std::string& prefix, std::vector<MediaFileListing>& out) const
{
    out.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ItemPtr& item : m_items) {
        const std::string itemPrefix = item->file->getPrefixCode();
        if (prefix.empty() || itemPrefix == prefix)
            out.push_back({itemPrefix, item->file->getMediaUUID(), fileNameOf(item->file->file().path())});
    }
}

void ZAVFileManager::listBaseInfos(std::vector<ProductBaseInfo>& out) const
{
    out.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ItemPtr& item : m_items)
        out.push_back(*item->baseInfo);
}

void ZAVFileManager::listMissingImages(std::vector<ItemPtr>& out) const
{
    out.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ItemPtr& item : m_items) {
        // The file is tested anew on each call, so an image that has been stored meanwhile drops
        // out of the list.
        if (!canOpenForRead(item->imagePath))
            out.push_back(item);
    }
}

int ZAVFileManager::removeFile(const std::string& path)
{
    // Containers are registered by path only with a known suffix, so nothing can match here. This
    // also stops an empty path from hitting a container attached as a stream.
    if (typeOfSuffix(path) == 0)
        return 1;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const ItemPtr& item) { return item->file->file().path() == path; });
    if (it != m_items.end())
        m_items.erase(it);
    // Runs even when no item matched: a container refused as a duplicate has no item under its
    // path, but its file was added to m_open.
    m_open.remove(path);
    return 1;
}

int ZAVFileManager::removeMedia(const std::string& goodsUUID)
{
    // The search goes by the UUID in the goods record, not by the media UUID of the container.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const ItemPtr& item) { return item->baseInfo->uuid == goodsUUID; });
    if (it == m_items.end())
        return 0;
    (*it)->file->selfRemoving();
    // The path has to be read before the erase, which may destroy the item that holds it.
    m_open.remove((*it)->file->file().path());
    m_items.erase(it);
    return 1;
}

void ZAVFileManager::removeAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ItemPtr& item : m_items)
        item->file->selfRemoving();
    m_items.clear();
    m_open.clear();
}

// Every flag is changed under the lock, so lookups never see a half-done switch.
bool ZAVFileManager::setDefaultMedia(const std::string& goodsUUID)
{
    ZAV_DEBUG("inside setDefaultMedia: %s\n", goodsUUID.c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string prefixCode;
    for (const ItemPtr& item : m_items) {
        if (item->baseInfo->uuid == goodsUUID) {
            prefixCode = item->baseInfo->zavPrefixCode;
            item->baseInfo->isDefault = true;
            break;
        }
    }
    if (prefixCode.empty())
        return false;
    // Containers compete here by the prefix in their goods records, whereas
    // setDefaultMediaByMediaUUID compares the prefix the container file reports. If A and B share
    // a prefix and B is chosen, B's flag is set and A's is cleared; containers with other prefixes
    // keep theirs.
    for (const ItemPtr& item : m_items) {
        if (item->baseInfo->zavPrefixCode == prefixCode && item->baseInfo->uuid != goodsUUID)
            item->baseInfo->isDefault = false;
    }
    return true;
}

int ZAVFileManager::setDefaultMediaByMediaUUID(const std::string& mediaUUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&](const ItemPtr& item) { return item->file->getMediaUUID() == mediaUUID; });
    if (found == m_items.end())
        return 0;
    const std::string prefix = (*found)->file->getPrefixCode();
    for (const ItemPtr& item : m_items) {
        // One assignment both sets the chosen container and clears its rivals.
        if (item->file->getPrefixCode() == prefix)
            item->baseInfo->isDefault = item->file->getMediaUUID() == mediaUUID;
    }
    return 1;
}

int ZAVFileManager::setDefaultMediaByVersion(int contentVersion)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first pass only sets flags, so a version that no container has leaves the present
    // defaults as they are.
    bool any = false;
    for (const ItemPtr& item : m_items) {
        if (item->file->getLanguageVersion() == contentVersion) {
            item->baseInfo->isDefault = true;
            any = true;
        }
    }
    if (!any)
        return 0;
    // Clears the flag across all prefixes, so a prefix without a container of this version ends up
    // with no default and falls back to its first registered one.
    for (const ItemPtr& item : m_items) {
        if (item->file->getLanguageVersion() != contentVersion)
            item->baseInfo->isDefault = false;
    }
    return 1;
}

void ZAVFileManager::quitGameMode()
{
    m_game.reset();
}

size_t ZAVFileManager::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.size();
}
