#pragma once

#include "libzavx-universal/server/ZAVItemFile.h"

#include <cstdint>
#include <memory>
#include <string>

// Records between code resolution and the local media server.

// One piece of media a code resolves to.
struct PieceInfo {
    bool builtIn = false;      // the built-in clip, not bytes of a container
    std::string containerPath; // container file that holds the bytes
    uint64_t length = 0;
    uint64_t offset = 0;   // first byte in the container file
    std::string mediaType; // "mp3", "ogg", "html5" or a file extension
    // The container, already open, when the caller has it (a container attached as an open
    // stream has no path: ZAVItemFile::duplicate of its descriptor). Without it the server
    // opens containerPath once for the items of the code.
    std::shared_ptr<const ZAVItemFile> file;
};

// One served item: which bytes answer which URL, with which MIME type.
struct MediaServeItem {
    int32_t serveKind = 0; // 1 for the hot-area page image, 0 for the play list
    bool builtIn = false;
    std::string containerPath;
    uint64_t length = 0;
    uint64_t offset = 0;
    std::string mediaType;
    std::string servedName; // the URL's last part
    std::string extension = "bin";
    std::string mimeType = "application/octet-stream";
    // Opened once when the item is made; every answer reads it by position. Null when the
    // container could not be opened (such an item answers 404).
    std::shared_ptr<const ZAVItemFile> file;
};

// One stream record as the server reports it.
struct StreamEntry {
    std::string mediaType; // the item's extension
    std::string url;       // "http://localhost:" + port + "/" + served name
    uint64_t size = 0;
};
