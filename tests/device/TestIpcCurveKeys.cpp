/*
 * Checks how TIpcCurveKeys::LoadOrCreate treats the four key files on a real disk. The first call
 * in a runtime folder creates the set, later and simultaneous calls must end up with the same
 * keys, and a set with a file missing is replaced, while one with wrong permissions, a link or
 * unmatched keys is refused. The tests work in separate folders, so the keys of one do not reach
 * another.
 */
#include "device/ipc/TIpcCurveKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The parent folder comes from TAVELO_TEST_ROOT, or is /tmp when that is not set.
std::string FreshRuntime(const std::string& name)
{
    const char* root = std::getenv("TAVELO_TEST_ROOT");
    std::string dir = std::string(root ? root : "/tmp") + "/keys-" + name;
    mkdir(dir.c_str(), 0700);
    return dir;
}

unsigned Mode(const std::string& path)
{
    struct stat st {
    };
    // lstat looks at a link itself and not at its target; the mask then drops the file type and
    // keeps the permission bits.
    lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

const char* const kFiles[] = {"server.public", "server.secret", "client.public", "client.secret"};

} // namespace

TEST(TIpcCurveKeys, CreatesPrivateKeyFilesOnceAndReadsThemBack)
{
    const std::string runtime = FreshRuntime("create");
    TIpcCurveKeys first;
    std::string error;
    ASSERT_TRUE(first.LoadOrCreate(runtime, &error)) << error;
    const std::string dir = TIpcCurveKeys::KeysDir(runtime);
    EXPECT_EQ(dir, runtime + "/devicehub/keys");
    EXPECT_EQ(Mode(runtime + "/devicehub"), 0700u);
    EXPECT_EQ(Mode(dir), 0700u);
    for (const char* name : kFiles)
        EXPECT_EQ(Mode(dir + "/" + name), 0600u) << name;
    // A CURVE key has 32 bytes, and its Z85 text uses 5 characters for 4 bytes: 32 / 4 * 5 = 40.
    EXPECT_EQ(first.ServerPublic().size(), 40u);
    EXPECT_NE(first.ServerPublic(), first.ClientPublic());

    std::ifstream file(dir + "/client.public");
    std::string text;
    std::getline(file, text);
    EXPECT_EQ(text, first.ClientPublic());

    TIpcCurveKeys second;
    ASSERT_TRUE(second.LoadOrCreate(runtime, &error)) << error;
    // Equal secrets show that the second object read the files and did not make new keys.
    EXPECT_EQ(second.ServerSecret(), first.ServerSecret());
    EXPECT_EQ(second.ClientSecret(), first.ClientSecret());
}

TEST(TIpcCurveKeys, SidesStartingTogetherAgreeOnOneSet)
{
    const std::string runtime = FreshRuntime("race");
    // Sized once and not grown afterwards, so the references held by the threads stay valid. The
    // threads share nothing but the folder.
    std::vector<TIpcCurveKeys> keys(8);
    std::vector<std::thread> threads;
    for (TIpcCurveKeys& k : keys)
        threads.emplace_back([&k, &runtime] {
            std::string error;
            k.LoadOrCreate(runtime, &error);
        });
    for (std::thread& t : threads)
        t.join();
    for (const TIpcCurveKeys& k : keys) {
        ASSERT_TRUE(k.IsValid());
        EXPECT_EQ(k.ServerPublic(), keys[0].ServerPublic());
    }
}

TEST(TIpcCurveKeys, MissingFileGivesAFreshSetAndBadFilesAreRefused)
{
    const std::string runtime = FreshRuntime("bad");
    const std::string dir = TIpcCurveKeys::KeysDir(runtime);
    TIpcCurveKeys original;
    std::string error;
    ASSERT_TRUE(original.LoadOrCreate(runtime, &error));

    // One missing file invalidates the whole set: the server's public key changes too, although
    // its file was still there.
    unlink((dir + "/server.secret").c_str());
    TIpcCurveKeys fresh;
    ASSERT_TRUE(fresh.LoadOrCreate(runtime, &error)) << error;
    EXPECT_NE(fresh.ServerPublic(), original.ServerPublic());

    chmod((dir + "/client.secret").c_str(), 0644);
    EXPECT_FALSE(TIpcCurveKeys().LoadOrCreate(runtime, &error));
    // Restored so that the next refusal has the link as its single cause.
    chmod((dir + "/client.secret").c_str(), 0600);

    // The link's target holds the correct key, so the refusal is due to the link and not to the
    // content.
    std::ofstream(dir + "/other.public") << fresh.ClientPublic();
    unlink((dir + "/client.public").c_str());
    ASSERT_EQ(symlink((dir + "/other.public").c_str(), (dir + "/client.public").c_str()), 0);
    EXPECT_FALSE(TIpcCurveKeys().LoadOrCreate(runtime, &error));
    // Without this the stream below would write through the link into other.public.
    unlink((dir + "/client.public").c_str());

    // A well-formed key in the wrong place: it does not belong to the client's secret, which the
    // pair check must notice.
    std::ofstream(dir + "/client.public") << fresh.ServerPublic();
    chmod((dir + "/client.public").c_str(), 0600);
    EXPECT_FALSE(TIpcCurveKeys().LoadOrCreate(runtime, &error));
    EXPECT_NE(error.find("valid key pairs"), std::string::npos) << error;
}
