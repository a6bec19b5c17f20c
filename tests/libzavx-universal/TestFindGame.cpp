/*
 * Plays scripted scan sequences against a .zav and a .zozu container and checks after each scan
 * which clips are served and whether a game is still running. Both containers work on one
 * FindGameState, so a game begun through one file can be ended by a scan of the other. Each step
 * carries only a suffix, which is joined to the container's own prefix, and clip names that differ
 * between the two files are filled in before comparing. Steps depend on the ones before them, so
 * their order matters and the state is reset between unrelated runs.
 */
#include "libzavx-universal/containers/ZAVMediaFile.h"
#include "libzavx-universal/containers/ZOZUMediaFile.h"
#include "tests/libzavx-universal/MediaVaultTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mvtest;

namespace {

// One scan: the code's suffix, the clips served ("@101" is the container's own clip of suffix
// 101), and whether a game runs afterwards.
struct Step {
    int suffix;
    std::vector<std::string> clips;
    bool running;
};

struct Container {
    const char* name;
    std::unique_ptr<ZAVAbstractMediaFile> file;
    const char* prefix;
    char clipLetter;
};

// The files receive the address of state, so callers declare the state before the list and it is
// destroyed after it.
std::vector<Container> containers(FindGameState& state)
{
    std::vector<Container> list;
    list.push_back({"zav", Parsed<ZavFile>("book_s0.zav"), "1111122222", 'b'});
    list.push_back({"zozu", Parsed<ZozuFile>("book.zozu"), "2222233333", 'z'});
    for (Container& c : list)
        c.file->setFindGameState(&state);
    return list;
}

// Turns "@101" into "b00101" for the .zav file and "z00101" for the .zozu file; other names pass
// unchanged. The clips are taken by value, so the script keeps its "@" form for the next
// container.
std::vector<std::string> expand(const Container& c, std::vector<std::string> clips)
{
    for (std::string& clip : clips) {
        if (!clip.empty() && clip[0] == '@')
            clip = Code(std::string(1, c.clipLetter).c_str(), std::stoi(clip.substr(1)));
    }
    return clips;
}

// The result of getEntryInfos is not checked here, which lets a script contain a scan that serves
// nothing. A mismatch does not stop the run; the later steps are still scanned.
void run(const Container& c, FindGameState& state, const std::vector<Step>& steps, const char* script)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        // Starts with a stale entry, so the call has to replace the contents of the vector and not
        // append to them.
        std::vector<EntryInfo> out{EntryInfo{}};
        c.file->getEntryInfos(Code(c.prefix, steps[i].suffix), out);
        EXPECT_EQ(ClipNames(out), expand(c, steps[i].clips)) << c.name << " " << script << " step " << i;
        EXPECT_EQ(state.insideFindGame, steps[i].running) << c.name << " " << script << " step " << i;
    }
}

// Random choices come from a fixed sequence.
class FixedRandom
{
public:
    // The source captures this object and wraps around at the end: {1, 0, 0} yields 1, 0, 0, 1 and
    // so on.
    explicit FixedRandom(std::vector<uint32_t> values) : m_values(std::move(values))
    {
        setRandomSource([this] { return m_values[m_next++ % m_values.size()]; });
    }
    // Removes the source before the values it reads are gone.
    ~FixedRandom() { setRandomSource(nullptr); }

private:
    // Must not be empty, because the index is taken modulo its size.
    std::vector<uint32_t> m_values;
    size_t m_next = 0;
};

} // namespace

TEST(FindGame, ScanScriptsOnBothContainers)
{
    struct Script {
        const char* name;
        std::vector<uint32_t> random;
        std::vector<Step> steps;
    };
    // Game 510 is lost on its third miss, and a find in between starts the count again. Game 511
    // takes 101 before 102 and is lost on the second miss. Game 512 asks for one target at a time
    // and gives it up on the second miss, so the script that loses 102 ends with found2 and not
    // foundLast. With the random values {1, 0, 0} the picks are 102 out of 101, 102 and 301, then
    // 101, then 301.
    const Script scripts[] = {
        {"any order: found, re-found, misses, won",
         {0},
         {{510, {"game510"}, true},
          {102, {"g510_found1"}, true},
          {102, {"g510_re1"}, true},
          {102, {"g510_re2"}, true},
          {250, {"g510_miss1"}, true},
          {101, {"g510_found2"}, true},
          {305, {"g510_miss2"}, true}, // the miss count started again, the clip turn did not
          {301, {"g510_foundLast"}, false},
          {101, {"@101"}, false}}},
        {"any order: misses up to the failure count",
         {0},
         {{510, {"game510"}, true},
          {250, {"g510_miss1"}, true},
          {305, {"g510_miss2"}, true},
          {250, {"g510_missLast"}, false},
          {101, {"@101"}, false}}},
        {"listed order: a later target first is a miss, found again too",
         {0},
         {{511, {"game511"}, true},
          {102, {"g511_miss1"}, true},
          {101, {"g511_found1"}, true},
          {101, {"g511_miss1"}, true},
          {102, {"g511_foundLast"}, false}}},
        {"listed order: lost",
         {0},
         {{511, {"game511"}, true},
          {102, {"g511_miss1"}, true},
          {301, {"g511_missLast"}, false},
          {102, {"@102"}, false}}},
        {"listed order: won",
         {0},
         {{511, {"game511"}, true}, {101, {"g511_found1"}, true}, {102, {"g511_foundLast"}, false}}},
        {"random order with prompts",
         {0},
         {{512, {"game512", "g512_subj101"}, true},
          {102, {"g512_miss1"}, true},
          {101, {"g512_found1", "g512_subj102"}, true},
          {305, {"g512_miss1"}, true},
          {305, {"g512_missLast", "g512_subj301"}, true}, // target 102 given up
          {301, {"g512_found2"}, false},                  // no target left
          {101, {"@101"}, false}}},
        {"random order, other picks",
         {1, 0, 0},
         {{512, {"game512", "g512_subj102"}, true},
          {102, {"g512_found1", "g512_subj101"}, true},
          {101, {"g512_found2", "g512_subj301"}, true},
          {301, {"g512_foundLast"}, false}}},
        {"a game that cannot start does not swallow later scans", {0}, {{0, {}, false}, {101, {"@101"}, false}}},
    };
    for (const Script& script : scripts) {
        FindGameState state;
        for (const Container& c : containers(state)) {
            // Created anew for each container, so both start from the first value and make the
            // same picks.
            FixedRandom random(script.random);
            std::vector<Step> steps = script.steps;
            // Suffix 0 is a placeholder: the code of the game that cannot start is 518 in the .zav
            // file and 515 in the .zozu file.
            if (steps[0].suffix == 0)
                steps[0].suffix = c.clipLetter == 'b' ? 518 : 515;
            run(c, state, steps, script.name);
            // A script that went wrong and left its game running must not affect the next
            // container.
            state.reset();
        }
    }
}

TEST(FindGame, OtherContainersAndOutsideResets)
{
    FindGameState state;
    std::vector<Container> list = containers(state);
    const Container& zav = list[0];
    const Container& zozu = list[1];
    run(zav, state, {{510, {"game510"}, true}, {102, {"g510_found1"}, true}}, "start");
    // A normal code of another container ends the game and plays normally.
    run(zozu, state, {{101, {"z00101"}, false}}, "other container");
    run(zav, state, {{102, {"b00102"}, false}}, "after");
    // A game code of another container ends the running game and starts its own.
    run(zav, state, {{510, {"game510"}, true}}, "start again");
    run(zozu, state, {{511, {"game511"}, true}}, "other game");
    // The state names the container that owns the running game, which is now the .zozu file
    // although the scan before started a game of the .zav file.
    EXPECT_EQ(state.findGameMediaUUID, "zozu-media-uuid-1");
    run(zav, state, {{101, {"b00101"}, false}}, "zav again");
    // Ended from outside (the quit export).
    run(zozu, state, {{510, {"game510"}, true}}, "zozu game");
    state.reset();
    run(zozu, state, {{101, {"z00101"}, false}}, "after quit");
    // A game without targets: the first miss is already the last allowed one.
    run(zozu, state, {{514, {"game514"}, true}, {101, {"g514_missLast"}, false}, {101, {"z00101"}, false}}, "empty");
}

TEST(FindGame, PageAndNormalCodesOutsideAGame)
{
    FindGameState state;
    std::vector<Container> list = containers(state);
    run(list[0], state, {{300, {"b00301", "b00305", "b00399"}, false}, {101, {"b00101"}, false}}, "zav page");
    run(list[1], state, {{300, {"z00305", "z00306", "z00307"}, false}, {305, {"z00305"}, false}}, "zozu page");
    std::vector<EntryInfo> out;
    // Cleared first, so that the 258 below can only come from the failed lookup.
    zavSetLastError(0);
    EXPECT_FALSE(list[0].file->getEntryInfos(Code("1111122222", 103), out));
    EXPECT_EQ(zavLastError(), 258);
    EXPECT_TRUE(out.empty());
    auto s1 = Parsed<ZavFile>("s1.zav"); // not service 0: no page codes
    EXPECT_FALSE(s1->getEntryInfos("123456789012000", out));
}
