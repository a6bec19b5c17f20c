#pragma once

#include "libzavx-universal/ProductBaseInfo.h"
#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/containers/FindGameState.h"
#include "libzavx-universal/containers/ZAVFile.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct HotAreaPoint {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
};

// A page image and the outline of one code's hot area on it.
struct HotAreaInfo {
    EntryInfo image;
    std::vector<std::vector<HotAreaPoint>> paths;
};

// Base of the ".zav" and ".zozu" media files: the container's file object, the queries the
// registry and code resolution ask, and the find-the-target game that decides, scan by scan,
// which entries a code serves (getEntryInfos).
class ZAVAbstractMediaFile
{
public:
    explicit ZAVAbstractMediaFile(ZAVFile file);
    virtual ~ZAVAbstractMediaFile();
    ZAVAbstractMediaFile(const ZAVAbstractMediaFile&) = delete;
    ZAVAbstractMediaFile& operator=(const ZAVAbstractMediaFile&) = delete;

    virtual bool parse() = 0;
    virtual int getServiceCode() const = 0;
    // Flat list of range bounds: first, last, first, last, ...
    virtual std::vector<int64_t> getCodeRanges() const = 0;
    virtual int getSuffixLength() const = 0;
    virtual std::string getPrefixCode() const = 0;
    virtual std::string getMediaUUID() const = 0;
    virtual int getLanguageVersion() const = 0;
    virtual void getSuffixes(std::vector<std::string>& suffixes) const = 0;
    virtual int getFileType() const = 0;
    // code is the full 15-digit code.
    virtual bool getHotAreaInfo(const std::string& code, HotAreaInfo& info) = 0;
    virtual void getPageEntryInfos(std::vector<EntryInfo>& entries, int page) = 0;
    virtual void getBaseInfo(ProductBaseInfo& info) const = 0;
    virtual bool getNormalEntryInfo(const std::string& code, EntryInfo& entry) = 0;
    virtual bool getFindGameItem(const std::string& code, FindGameItem& item) = 0;

    // The entries a scanned code serves: an answer of the running game, the start of a game,
    // a page of entries or the code's own entry.
    bool getEntryInfos(const std::string& code, std::vector<EntryInfo>& out);
    void findingGame_reset();
    // The registry's shared game state; until one is given the file uses a state of its own.
    void setFindGameState(FindGameState* state);
    void selfRemoving();
    ZAVFile& file() { return m_file; }
    const ZAVFile& file() const { return m_file; }

protected:
    // Opens the file object unless it is open already; true when it is open afterwards.
    // closeAfter tells whether the caller must close it again.
    bool openForUse(bool& closeAfter);

    ZAVFile m_file;

private:
    bool findingGame_initNew(std::vector<EntryInfo>& out);
    bool findingGame_handleSuffix(const std::string& suffix, std::vector<EntryInfo>& out);
    bool findingGame_handleExpectedSuffix(const std::string& suffix, std::vector<EntryInfo>& out);
    bool findingGame_handleUnexpectedSuffix(const std::string& suffix, std::vector<EntryInfo>& out);
    void startGame(const std::string& code, const FindGameItem& item);
    void promptNextTarget(const std::vector<std::string>& candidates, std::vector<EntryInfo>& out);

    FindGameState m_ownGame;
    FindGameState* m_game = &m_ownGame;
};
