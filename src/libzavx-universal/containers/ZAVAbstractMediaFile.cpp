/*
 * Decides which entries a scanned code serves and runs the find-the-target game across successive
 * scans. getEntryInfos() is the entry point: it answers from the running game, starts a new one,
 * or ends the game and serves a page or a single entry. A game starts with startGame() followed by
 * findingGame_initNew(), and later scans go through findingGame_handleSuffix(). Progress lives in
 * the state m_game points to, which several media files can share, so the recorded media UUID
 * tells whose game is running.
 */
#include "libzavx-universal/containers/ZAVAbstractMediaFile.h"

#include <algorithm>

namespace {

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Removes the first occurrence; true when there was one.
bool eraseFirst(std::vector<std::string>& list, const std::string& text)
{
    auto it = std::find(list.begin(), list.end(), text);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// The next clip of a list, the index moving on in turn. With keepLast the last clip is left for
// its special use (the end of the game, the last allowed miss).
bool appendInTurn(const std::vector<EntryInfo>& list, uint32_t& index, bool keepLast, std::vector<EntryInfo>& out)
{
    if (list.empty())
        return false;
    const size_t n = list.size();
    // An index beyond this list starts again at the first clip.
    const size_t i = index < n ? index : 0;
    out.push_back(list[i]);
    const size_t limit = keepLast ? n - 1 : n;
    // With three clips and keepLast the served order is 0, 1, 0, 1, and clip 2 stays reserved. A
    // single clip is served every time, since the index stays 0.
    index = i + 1 < limit ? uint32_t(i + 1) : 0;
    return true;
}

// Characters 11 to 15 of a code: its five-digit suffix.
std::string suffixText(const std::string& code)
{
    return code.size() > 10 ? code.substr(10, 5) : std::string();
}

} // namespace

void FindGameState::reset()
{
    insideFindGame = false;
    findGameMediaUUID.clear();
    gameCode.clear();
    failCount = 0;
    foundIndex = 0;
    notFoundIndex = 0;
    reFoundIndex = 0;
    expectedSuffix.clear();
    remainedSuffix.clear();
    foundSuffix.clear();
}

ZAVAbstractMediaFile::ZAVAbstractMediaFile(ZAVFile file) : m_file(std::move(file)) {}

ZAVAbstractMediaFile::~ZAVAbstractMediaFile() = default;

void ZAVAbstractMediaFile::setFindGameState(FindGameState* state)
{
    // Null returns the file to its own state; a game running in the state used before is not
    // carried over.
    m_game = state ? state : &m_ownGame;
}

void ZAVAbstractMediaFile::selfRemoving()
{
    ZAV_DEBUG("remove: %s\n", m_file.path().c_str());
}

bool ZAVAbstractMediaFile::openForUse(bool& closeAfter)
{
    // A file that was already open is left for its opener to close, so nested uses do not close it
    // under each other.
    closeAfter = !m_file.isOpen();
    return !closeAfter || m_file.mOpen(0);
}

void ZAVAbstractMediaFile::findingGame_reset()
{
    m_game->reset();
}

bool ZAVAbstractMediaFile::getEntryInfos(const std::string& code, std::vector<EntryInfo>& out)
{
    out.clear();
    const std::string uuid = getMediaUUID();
    FindGameState& game = *m_game;
    ZAV_DEBUG("insideFindGame: %d, findGameMediaUUID: %s, this mediaUUID: %s\n", int(game.insideFindGame),
              game.findGameMediaUUID.c_str(), uuid.c_str());
    // While this file's game runs, a code passed to this file counts as a guess, even one that
    // would otherwise start a game.
    if (game.insideFindGame && game.findGameMediaUUID == uuid)
        return findingGame_handleSuffix(suffixText(code), out);
    FindGameItem item;
    if (getFindGameItem(code, item)) {
        ZAV_DEBUG("suffixCode %s is a finding game item\n", code.c_str());
        // startGame() must come first: findingGame_initNew() takes the game's code and targets
        // from the state it fills.
        startGame(code, item);
        return findingGame_initNew(out);
    }
    ZAV_DEBUG("suffixCode %s is a normal item\n", code.c_str());
    // The state may hold another media file's game; serving a normal code from this file ends that
    // one too.
    findingGame_reset();
    if (getServiceCode() == 0) {
        const std::optional<int32_t> number = toInt32(suffixText(code));
        // Suffix "01200" gives 1200, a multiple of 100, and so page 12; "01201" falls through to
        // the code's own entry.
        if (number && *number % 100 == 0) {
            getPageEntryInfos(out, *number / 100);
            return true;
        }
    }
    EntryInfo entry;
    if (!getNormalEntryInfo(code, entry))
        return false;
    out.push_back(entry);
    return true;
}

void ZAVAbstractMediaFile::startGame(const std::string& code, const FindGameItem& item)
{
    findingGame_reset();
    FindGameState& game = *m_game;
    game.insideFindGame = true;
    game.findGameMediaUUID = getMediaUUID();
    game.gameCode = code;
    game.item = item;
}

// A random target of the candidates becomes the one expected, and its prompt is served.
void ZAVAbstractMediaFile::promptNextTarget(const std::vector<std::string>& candidates, std::vector<EntryInfo>& out)
{
    FindGameState& game = *m_game;
    // The candidates must not be empty, or the modulo would divide by zero; the callers check this
    // first.
    const std::string target = candidates[randomNumber() % candidates.size()];
    game.expectedSuffix = {target};
    out.push_back(game.item.subjectMedias[target]);
}

bool ZAVAbstractMediaFile::findingGame_initNew(std::vector<EntryInfo>& out)
{
    FindGameState& game = *m_game;
    EntryInfo own;
    if (!getNormalEntryInfo(game.gameCode, own)) {
        // A game that cannot start must not keep taking the scans that follow.
        findingGame_reset();
        return false;
    }
    out.push_back(own);
    if (!game.item.targets.empty()) {
        switch (game.item.mode) {
        // Mode 1 accepts the targets in whatever order they come, mode 2 in list order, and mode 3
        // one random target at a time.
        case 1:
            game.expectedSuffix.insert(game.expectedSuffix.end(), game.item.targets.begin(), game.item.targets.end());
            break;
        case 2:
            game.expectedSuffix = {game.item.targets.front()};
            // The current target stays in the remainder until it is found; only then does the next
            // one move to the front.
            game.remainedSuffix = game.item.targets;
            break;
        case 3: {
            promptNextTarget(game.item.targets, out);
            const std::string chosen = game.expectedSuffix.front();
            for (const std::string& target : game.item.targets) {
                // In mode 3 the first target is left out of the remainder at once, unlike those
                // prompted later, which leave it when found or given up.
                if (target != chosen)
                    game.remainedSuffix.push_back(target);
            }
            break;
        }
        default:
            findingGame_reset();
            return false;
        }
    }
    ZAV_DEBUG("expectedSuffix.size: %d\n", int(game.expectedSuffix.size()));
    return true;
}

bool ZAVAbstractMediaFile::findingGame_handleSuffix(const std::string& suffix, std::vector<EntryInfo>& out)
{
    FindGameState& game = *m_game;
    // A found target has left expectedSuffix, so without this test first, scanning it again would
    // count as a miss.
    if (game.item.mode == 1 && contains(game.foundSuffix, suffix))
        return appendInTurn(game.item.reFoundMedias, game.reFoundIndex, false, out);
    if (contains(game.expectedSuffix, suffix))
        return findingGame_handleExpectedSuffix(suffix, out);
    return findingGame_handleUnexpectedSuffix(suffix, out);
}

bool ZAVAbstractMediaFile::findingGame_handleExpectedSuffix(const std::string& suffix, std::vector<EntryInfo>& out)
{
    FindGameState& game = *m_game;
    // Only misses in a row count towards failureCount; a hit starts the count again.
    game.failCount = 0;
    eraseFirst(game.expectedSuffix, suffix);
    ZAV_DEBUG("expectedSuffix.size: %d\n", int(game.expectedSuffix.size()));
    if (eraseFirst(game.remainedSuffix, suffix))
        ZAV_DEBUG("remainedSuffix.size: %d\n", int(game.remainedSuffix.size()));
    game.foundSuffix.push_back(suffix);
    // Must come before the clip in turn below, so that the final hit gets the reserved last clip
    // instead.
    if (game.foundSuffix.size() == game.item.targets.size()) {
        if (!game.item.foundMedias.empty())
            out.push_back(game.item.foundMedias.back());
        findingGame_reset();
        return true;
    }
    if (!appendInTurn(game.item.foundMedias, game.foundIndex, true, out))
        return false;
    switch (game.item.mode) {
    case 1:
        return true;
    case 2:
        // With targets A, B, C and A just found, the remainder is B, C and B becomes the only one
        // expected.
        game.expectedSuffix.clear();
        if (!game.remainedSuffix.empty())
            game.expectedSuffix.push_back(game.remainedSuffix.front());
        return true;
    case 3:
        // Once a target has been given up, foundSuffix stays below the target count, so the game
        // ends here when nothing remains.
        if (game.remainedSuffix.empty())
            findingGame_reset();
        else
            promptNextTarget(game.remainedSuffix, out);
        return true;
    default:
        findingGame_reset();
        return false;
    }
}

bool ZAVAbstractMediaFile::findingGame_handleUnexpectedSuffix(const std::string& /*suffix*/,
                                                              std::vector<EntryInfo>& out)
{
    FindGameState& game = *m_game;
    if (game.item.notFoundMedias.empty())
        return false;
    ++game.failCount;
    // With failureCount 3 the first and second miss get clips in turn, and the third gets the last
    // clip. With 0 or 1 the first miss is already the last one allowed.
    if (game.failCount < game.item.failureCount)
        return appendInTurn(game.item.notFoundMedias, game.notFoundIndex, true, out);
    out.push_back(game.item.notFoundMedias.back());
    if (game.item.mode != 3) {
        findingGame_reset();
        return true;
    }
    // Mode 3 gives the current target up and moves on to another one.
    game.failCount = 0;
    // The target given up must leave the remainder, or it could be drawn again. The first target
    // of the game was never in it, and then nothing is erased.
    if (!game.remainedSuffix.empty() && !game.expectedSuffix.empty())
        eraseFirst(game.remainedSuffix, game.expectedSuffix.front());
    if (game.remainedSuffix.empty())
        findingGame_reset();
    else
        promptNextTarget(game.remainedSuffix, out);
    return true;
}
