/*
 * Turns one code into what the local server offers next. handleZAVCode clears the state of the
 * previous code, looks up the container in the registry and then takes one of three ways: a
 * control code just sets the code type, a built-in suffix is served without a container, and the
 * rest goes to handleZAVCode_Normal. There the container's entries become pieces for the server,
 * and a page image may follow them.
 */
#include "libzavx-universal/LibZOZUPrivate.h"

#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/ZAVRawCode.h"

namespace {

const int kConsumerCount = 10;

bool isQuitSuffix(int serviceCode, int64_t suffix)
{
    return (serviceCode == 0 && suffix == 99950) || (serviceCode == 1 && suffix == 950);
}

bool isBuiltInSuffix(int serviceCode, int64_t suffix)
{
    return (serviceCode == 0 && suffix == 99999) || (serviceCode == 1 && suffix == 999);
}

} // namespace

LibZOZUPrivate::LibZOZUPrivate()
    : m_fileManager(std::make_shared<ZAVFileManager>()), m_webServer(std::make_shared<ZAVWebServer>(kConsumerCount))
{
}

LibZOZUPrivate::~LibZOZUPrivate()
{
    m_webServer->stop();
}

// Digits 13 to 15 for service 1, 11 to 15 otherwise, read up to the first non-digit.
int64_t LibZOZUPrivate::suffixNumber(int serviceCode, const std::string& code)
{
    // With code "123456789099904", service 0 reads from index 10 and gets 99904, while service 1
    // reads from index 12 and gets 904. The start also matches the prefix length by which the
    // registry finds the container.
    const size_t start = serviceCode == 1 ? 12 : 10;
    if (code.size() <= start)
        return 0;
    std::string digits;
    for (size_t i = start; i < code.size() && i < 15 && code[i] >= '0' && code[i] <= '9'; ++i)
        digits += code[i];
    return toInt64(digits).value_or(0);
}

void LibZOZUPrivate::resetLastCode()
{
    m_lastMediaUUID.clear();
    // The image's type text is kept, as the page image of the previous code had it.
    m_hotArea.image.containerPath.clear();
    m_hotArea.image.length = 0;
    m_hotArea.image.offset = 0;
    m_hotArea.paths.clear();
    // Media is the assumed type until a control code overrides it, so a code that fails leaves 100
    // here too.
    m_codeType = 100;
}

bool LibZOZUPrivate::handleZAVCode(int serviceCode, const std::string& code, const std::string& mediaUUID)
{
    const int64_t suffix = suffixNumber(serviceCode, code);
    ZAV_DEBUG("suffix number: %lld\n", static_cast<long long>(suffix));
    // Clearing comes before the lookup, so a code that fails cannot leave the hot area or media
    // UUID of the previous one behind.
    resetLastCode();
    ZAV_DEBUG("handleZAVCode with Media UUID: %s\n", mediaUUID.c_str());
    const ZAVFileManager::ItemPtr item = mediaUUID.empty() ? m_fileManager->getItem(serviceCode, code)
                                                           : m_fileManager->getItemByUUID(mediaUUID);
    if (item) {
        m_lastMediaUUID = item->file->getMediaUUID();
        ZAV_DEBUG("MediaFile: %s\n", item->file->file().path().c_str());
    }
    // Control codes need no container, so item may be null here. The server is not touched and
    // keeps its items; 99904, for instance, gives type 1.
    if (serviceCode == 0 && suffix >= 99903 && suffix <= 99906) {
        m_codeType = static_cast<int32_t>(suffix - 99903);
        return true;
    }
    // Ending the game does not finish the code: it goes on to normal handling, and without a
    // container it still returns false.
    if (isQuitSuffix(serviceCode, suffix)) {
        m_fileManager->quitGameMode();
    } else if (isBuiltInSuffix(serviceCode, suffix)) {
        PieceInfo piece;
        piece.builtIn = true;
        m_webServer->setServeItems({piece});
        return true;
    }
    return handleZAVCode_Normal(item, code);
}

bool LibZOZUPrivate::handleZAVCode_Normal(const ZAVFileManager::ItemPtr& item, const std::string& code)
{
    std::vector<PieceInfo> pieces;
    if (!mediaInfo2PieceInfo(item, code, pieces) || pieces.empty())
        return false;
    m_webServer->setServeItems(pieces);
    // During a game the page image is not looked up, so containsHotArea stays false after the
    // reset.
    if (m_fileManager->gameState().insideFindGame)
        return true;
    // Only a code of one piece shows its page; the image comes from the same container.
    if (pieces.size() == 1 && item->file->getHotAreaInfo(code, m_hotArea)) {
        ZAV_DEBUG("zavCode: %s contains hotArea.\n", code.c_str());
        // Copying the single piece carries over its open container file; the four assignments
        // below then point it at the image instead of the media.
        PieceInfo image = pieces.front();
        image.containerPath = m_hotArea.image.containerPath;
        image.length = m_hotArea.image.length;
        image.offset = m_hotArea.image.offset;
        image.mediaType = m_hotArea.image.type;
        m_webServer->addServeItem(image);
    }
    return true;
}

bool LibZOZUPrivate::mediaInfo2PieceInfo(const ZAVFileManager::ItemPtr& item, const std::string& code,
                                         std::vector<PieceInfo>& pieces)
{
    if (!item) {
        m_fileManager->quitGameMode();
        zavSetLastError(ZAV_ERR_MEDIA_NOT_FOUND);
        return false;
    }
    std::vector<EntryInfo> entries;
    if (!item->file->getEntryInfos(code, entries))
        return false;
    // Fetched once, so the pieces read from the container itself share one open file.
    const std::shared_ptr<const ZAVItemFile> container = m_fileManager->containerFile(*item);
    if (!container) {
        zavSetLastError(ZAV_ERR_OPEN_FILE);
        return false;
    }
    // The bytes are served from the container as it was registered (and parsed).
    for (const EntryInfo& entry : entries) {
        ZAV_DEBUG("entry:\n");
        ZAV_DEBUG("\tfile name: %s\n", entry.containerPath.c_str());
        ZAV_DEBUG("\ttype: %s\n", entry.type.c_str());
        ZAV_DEBUG("\tglobal offset: %llu, len: %llu\n", static_cast<unsigned long long>(entry.offset),
                  static_cast<unsigned long long>(entry.length));
        PieceInfo piece;
        piece.containerPath = entry.containerPath;
        piece.length = entry.length;
        piece.offset = entry.offset;
        piece.mediaType = entry.type;
        if (entry.containerPath == item->file->file().path())
            piece.file = container;
        pieces.push_back(std::move(piece));
    }
    return true;
}

bool LibZOZUPrivate::handleRawCode(const uint8_t raw[7])
{
    // 15 digits and the closing zero.
    char code[16];
    int32_t type = 0;
    if (!convertRawZAVCode(raw, code, type))
        return false;
    return handleZAVCode(type, code, std::string());
}
