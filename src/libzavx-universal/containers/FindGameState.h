#pragma once

#include "libzavx-universal/containers/ZAVFile.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Everything a find-the-target game code brings: its own clip, the targets (five-digit suffix
// texts) and the clips for found, missed and re-found targets and, in mode 3, one prompt each.
struct FindGameItem {
    int32_t mode = 0;
    std::string code;
    int32_t failureCount = 0;
    std::vector<EntryInfo> medias;
    std::vector<std::string> targets;
    std::vector<EntryInfo> foundMedias;
    std::vector<EntryInfo> notFoundMedias;
    std::vector<EntryInfo> reFoundMedias;
    std::map<std::string, EntryInfo> subjectMedias;
};

// The one find-the-target game of a file manager, shared by all its media files: only one game
// runs at a time, and it belongs to the media file whose media UUID it records. Not locked: all
// calls come from the thread that calls the library.
struct FindGameState {
    // Ends the game; the copied item stays until the next game.
    void reset();

    bool insideFindGame = false;
    std::string findGameMediaUUID;
    std::string gameCode;
    FindGameItem item; // copied from the game code's item
    int32_t failCount = 0;
    uint32_t foundIndex = 0;
    uint32_t notFoundIndex = 0;
    uint32_t reFoundIndex = 0;
    std::vector<std::string> expectedSuffix;
    std::vector<std::string> remainedSuffix;
    std::vector<std::string> foundSuffix;
};
