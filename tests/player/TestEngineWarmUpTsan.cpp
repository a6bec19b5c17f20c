// The engine's libraries loaded on a thread beside the caller's, under ThreadSanitizer: loaded by
// the time the owner ends, an end while they load waits for the load, a missing library is no error.
#include "player/TEngineWarmUp.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {
bool Mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/" + library) != std::string::npos;
}
} // namespace

// First: the process has not loaded the engine before.
TEST(EngineWarmUp, LoadsTheEngineOnceStarted)
{
    const std::string library = TEngineWarmUp::DefaultLibrary();
    ASSERT_FALSE(Mapped(library));
    {
        TEngineWarmUp warmUp;
        EXPECT_FALSE(warmUp.Started());
        EXPECT_FALSE(Mapped(library));
        warmUp.Start();
        warmUp.Start();
        EXPECT_TRUE(warmUp.Started());
    }
    EXPECT_TRUE(Mapped(library)) << "stays loaded after its owner";
}

TEST(EngineWarmUp, EndsRightAfterTheStart)
{
    for (int round = 0; round < 3; ++round) {
        TEngineWarmUp warmUp;
        warmUp.Start();
    }
    SUCCEED();
}

TEST(EngineWarmUp, MissingLibraryAndNeverStarted)
{
    {
        TEngineWarmUp warmUp("libtavelo-no-such-engine.so.9");
        warmUp.Start();
    }
    TEngineWarmUp idle;
    EXPECT_FALSE(idle.Started());
}
