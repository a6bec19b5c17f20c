/*
 * Checks how the platform layer picks its folders from the environment and from the running
 * program's path. Each test that depends on variables sets them through a scoped guard, calls the
 * path function while the guard lives and has the old values back afterwards. The environment is
 * shared by the whole process, so a guard must outlive the call it is meant for.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// Restores an environment variable when the test ends.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied into a string before the variable changes, as setenv and
        // unsetenv may invalidate the pointer getenv returned. A null new value removes the
        // variable.
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    // Tells a variable that was unset from one that was set but empty, so that each is restored as
    // it was.
    bool m_had = false;
};

std::string TestRoot()
{
    const char* root = std::getenv("TAVELO_TEST_ROOT");
    return root ? root : "/tmp";
}

} // namespace

TEST(PlatformPaths, AppDataDirFallsBackInOrder)
{
    struct Case {
        const char* appData;
        const char* xdgData;
        const char* home;
        std::string expected;
    };
    // The second row shows that an empty APPDATA is skipped like an unset one. Only HOME gets a
    // suffix, and with nothing set the result is empty.
    const Case cases[] = {
        {"/a/appdata", "/x/data", "/h", "/a/appdata"},
        {"", "/x/data", "/h", "/x/data"},
        {nullptr, nullptr, "/h", "/h/.local/share"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        ScopedEnv a("APPDATA", c.appData);
        ScopedEnv x("XDG_DATA_HOME", c.xdgData);
        ScopedEnv h("HOME", c.home);
        EXPECT_EQ(platform::AppDataDir(), c.expected);
    }
}

TEST(PlatformPaths, ProgramDirIsTheExecutablesFolder)
{
    const std::string path = platform::ProgramPath();
    const std::string dir = platform::ProgramDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(path.substr(0, dir.size() + 1), dir + "/");
    // No further slash after the folder: the program lies directly in it, not in a subfolder.
    EXPECT_EQ(path.find('/', dir.size() + 1), std::string::npos);
}

TEST(PlatformPaths, PrivateRuntimeDirIsOwnerOnly)
{
    const std::string runtime = TestRoot() + "/rt-case";
    // The parent is made with 0755, so the 0700 checked below must come from PrivateRuntimeDir
    // itself.
    ASSERT_TRUE(platform::MakePath(runtime, 0755));
    ScopedEnv r("XDG_RUNTIME_DIR", runtime.c_str());
    const std::string dir = platform::PrivateRuntimeDir();
    EXPECT_EQ(dir, runtime + "/tavelo");
    struct stat st {
    };
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A loose mode left by someone else is closed again.
    chmod(dir.c_str(), 0777);
    EXPECT_EQ(platform::PrivateRuntimeDir(), dir);
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PlatformPaths, PrivateRuntimeDirWithoutXdgRuntimeGoesUnderAppData)
{
    const std::string appData = TestRoot() + "/appdata-case";
    ScopedEnv r("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv a("APPDATA", appData.c_str());
    EXPECT_EQ(platform::PrivateRuntimeDir(), appData + "/tavelo-runtime");
}
