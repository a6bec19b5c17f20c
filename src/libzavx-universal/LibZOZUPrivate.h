#pragma once

#include "libzavx-universal/ZAVFileManager.h"
#include "libzavx-universal/containers/ZAVAbstractMediaFile.h"
#include "libzavx-universal/server/ZAVServeRecords.h"
#include "libzavx-universal/server/ZAVWebServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The parser object behind one handle of the C interface: the container registry, the local
// media server and the state of the last handled code. A code turns into served items of the
// server (whose stream records the caller then reads), into a control code, or into the
// built-in clip. Called from one thread at a time; only the server's own threads run besides.
class LibZOZUPrivate
{
public:
    LibZOZUPrivate();
    ~LibZOZUPrivate();
    LibZOZUPrivate(const LibZOZUPrivate&) = delete;
    LibZOZUPrivate& operator=(const LibZOZUPrivate&) = delete;

    // code has 15 characters (the exports check that); mediaUUID may be empty. True when the
    // code was handled; a failure sets the library-wide last error.
    bool handleZAVCode(int serviceCode, const std::string& code, const std::string& mediaUUID);
    // The pen's 7 code bytes, handled with their code-type digit as service number.
    bool handleRawCode(const uint8_t raw[7]);
    // The served items of a code's entries, read from the item's container as opened at
    // registration; false (last error 768) without an item.
    bool mediaInfo2PieceInfo(const ZAVFileManager::ItemPtr& item, const std::string& code,
                             std::vector<PieceInfo>& pieces);

    int32_t codeType() const { return m_codeType; }
    const std::string& lastMediaUUID() const { return m_lastMediaUUID; }
    const HotAreaInfo& hotArea() const { return m_hotArea; }
    bool containsHotArea() const { return m_hotArea.image.offset != 0 && m_hotArea.image.length != 0; }

    ZAVFileManager& fileManager() { return *m_fileManager; }
    ZAVWebServer& webServer() { return *m_webServer; }

private:
    static int64_t suffixNumber(int serviceCode, const std::string& code);
    void resetLastCode();
    bool handleZAVCode_Normal(const ZAVFileManager::ItemPtr& item, const std::string& code);

    std::string m_lastMediaUUID;
    int32_t m_codeType = 0;
    HotAreaInfo m_hotArea;
    std::shared_ptr<ZAVFileManager> m_fileManager;
    // Declared after the registry so it stops first.
    std::shared_ptr<ZAVWebServer> m_webServer;
};
