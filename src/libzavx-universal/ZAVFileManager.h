#pragma once

#include "libzavx-universal/ProductBaseInfo.h"
#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/ZAVOpenContainers.h"
#include "libzavx-universal/containers/FindGameState.h"
#include "libzavx-universal/containers/ZAVAbstractMediaFile.h"
#include "libzavx-universal/server/ZAVItemFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The registry of the container files one parser knows: each ".zav" or ".zozu" file as its
// parsed media file with the goods information appended to it, at most one file per media
// UUID, in registration order (which decides ties in the lookups). It also holds the one
// find-the-target game state that all its media files share. The item list is under one
// lock; registering and resolving are meant to run on the caller's one thread.
class ZAVFileManager
{
public:
    using MediaPtr = std::shared_ptr<ZAVAbstractMediaFile>;
    using BaseInfoPtr = std::shared_ptr<ProductBaseInfo>;

    struct MediaFileItem {
        MediaPtr file;
        BaseInfoPtr baseInfo;  // an empty one when the file carries none
        std::string imagePath; // goods cover image beside the container; empty without goods
        // The identity of the container as registered: a file swapped afterwards is not
        // served with offsets parsed from the old one.
        ZAVItemFile::Identity identity;
        // A container attached as a stream keeps a descriptor of its own (it has no path to
        // reopen); containers by path are in the registry's bounded set of open files.
        std::shared_ptr<const ZAVItemFile> streamFile;
    };
    using ItemPtr = std::shared_ptr<MediaFileItem>;

    struct MediaFileListing {
        std::string prefix;
        std::string mediaUUID;
        std::string fileName;
    };

    // openLimit: how many containers are held open at once (0: a share of the process's limit).
    explicit ZAVFileManager(size_t openLimit = 0) : m_open(openLimit) {}
    ZAVFileManager(const ZAVFileManager&) = delete;
    ZAVFileManager& operator=(const ZAVFileManager&) = delete;

    // Registration: 1 when the file is registered or its media UUID already was, else 0.
    int addFile(const std::string& path);
    // type 160 ".zav", 161 ".zozu". The registry reads the stream's file through a descriptor
    // of its own, so the caller's stream is never closed or moved by it.
    int addFile(FILE* stream, int type);
    void addPath(const std::string& folder);
    int cacheMediaFile(const std::string& path, BaseInfoPtr& info);
    int cacheMediaFile(FILE* stream, int type, BaseInfoPtr& info);
    // Registers only a file that carries a goods-information block.
    int addMediaFile(const std::string& path);
    int addMediaFile(FILE* stream, int type);
    static int getBaseInfoFromFile(ZAVFile& file, ProductBaseInfo& info);

    // Lookups. A code's item carries its container as opened at registration, which the
    // server reads, so serving needs no second search.
    ItemPtr getItem(int serviceCode, const std::string& code) const;
    MediaPtr getMedia(int serviceCode, const std::string& code, int contentVersion) const;
    // A container whose path has vanished from disk is dropped and gives none.
    ItemPtr getItemByUUID(const std::string& mediaUUID);
    // The open container of an item, for the server: null when it cannot be opened or its
    // path now names another file.
    std::shared_ptr<const ZAVItemFile> containerFile(const MediaFileItem& item);
    std::vector<MediaPtr> getMediasInRange(int serviceCode, const std::string& code) const;
    int getBaseInfo(const std::string& mediaUUID, ProductBaseInfo& info) const;
    std::string getBaseInfoUUID(const std::string& mediaUUID) const;

    // Lists (each empties its output first).
    void listPrefixes(std::vector<std::string>& out) const;
    void listCodes(const std::string& prefix, const std::string& mediaUUID, std::vector<std::string>& out) const;
    void listMediaFiles(const std::string& prefix, std::vector<MediaFileListing>& out) const;
    void listBaseInfos(std::vector<ProductBaseInfo>& out) const;
    void listMissingImages(std::vector<ItemPtr>& out) const;

    // Maintenance.
    int removeFile(const std::string& path);
    int removeMedia(const std::string& goodsUUID);
    void removeAll();
    bool setDefaultMedia(const std::string& goodsUUID);
    int setDefaultMediaByMediaUUID(const std::string& mediaUUID);
    int setDefaultMediaByVersion(int contentVersion);
    void quitGameMode();

    FindGameState& gameState() { return m_game; }
    size_t count() const;
    size_t openContainerCount() const { return m_open.openCount(); }

private:
    int doCacheMediaFile(const MediaPtr& file, BaseInfoPtr& info, const std::string& path,
                         const ZAVItemFile::Identity& identity, std::shared_ptr<const ZAVItemFile> streamFile);
    static MediaPtr makeMediaFile(int type, ZAVFile file);
    static std::string imagePathOf(const std::string& path, const ProductBaseInfo& info);
    static bool rangesHold(const ZAVAbstractMediaFile& file, int64_t value);
    ItemPtr findByPrefix(const std::string& key) const;

    FindGameState m_game;
    ZAVOpenContainers m_open;
    std::vector<ItemPtr> m_items;
    mutable std::mutex m_mutex;
};
