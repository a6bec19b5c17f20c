/*
 * Exercises a named event kept as a marker file in the private runtime folder. The holder's lock
 * makes the event present and the file's content makes it set, so a file without a lock counts as
 * neither. The tests share one event name and so depend on each being released at the end.
 */
#include "platform/Paths.h"
#include "platform/TNamedEvent.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::TNamedEvent;

namespace {
const std::string kName = "Global\\TEST_EVENT_READY";
}

TEST(TNamedEvent, MarkerFileLivesInThePrivateRuntimeFolder)
{
    EXPECT_EQ(TNamedEvent::PathFor(kName), platform::PrivateRuntimeDir() + "/TEST_EVENT_READY");
    EXPECT_EQ(TNamedEvent::PathFor("Local\\X"), platform::PrivateRuntimeDir() + "/X");
    // After the prefix only a plain file name is accepted, so no name can lead out of the folder.
    for (const char* bad : {"", "Global\\", "a/b", "Global\\..", "x\\y"})
        EXPECT_EQ(TNamedEvent::PathFor(bad), "") << bad;
}

TEST(TNamedEvent, PresentWhileHeldSetWhileItHoldsOne)
{
    EXPECT_FALSE(TNamedEvent::IsPresent(kName));
    TNamedEvent event(kName);
    int error = 0;
    ASSERT_EQ(event.Create(&error), TNamedEvent::ECreate::Created) << error;
    EXPECT_TRUE(TNamedEvent::IsPresent(kName));
    EXPECT_FALSE(TNamedEvent::IsSet(kName));
    ASSERT_TRUE(event.Set());
    EXPECT_TRUE(TNamedEvent::IsSet(kName));
    ASSERT_TRUE(event.Reset());
    EXPECT_FALSE(TNamedEvent::IsSet(kName));
    event.Set();

    TNamedEvent second(kName);
    // A refused Create must leave the holder's state alone, which the check after it confirms.
    EXPECT_EQ(second.Create(&error), TNamedEvent::ECreate::AlreadyExists);
    EXPECT_TRUE(TNamedEvent::IsSet(kName));

    event.Close();
    EXPECT_FALSE(TNamedEvent::IsPresent(kName));
    EXPECT_FALSE(TNamedEvent::IsSet(kName));
    EXPECT_EQ(second.Create(&error), TNamedEvent::ECreate::Created);
}

TEST(TNamedEvent, ACrashedOwnerLeavesAHarmlessStaleFile)
{
    const std::string path = TNamedEvent::PathFor(kName);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TNamedEvent event(kName);
        int error = 0;
        event.Create(&error);
        event.Set();
        _exit(0); // no Close: the kernel frees the lock
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream file(path);
    std::string content;
    file >> content;
    EXPECT_EQ(content, "1");
    EXPECT_FALSE(TNamedEvent::IsPresent(kName));
    EXPECT_FALSE(TNamedEvent::IsSet(kName));

    TNamedEvent event(kName);
    int error = 0;
    ASSERT_EQ(event.Create(&error), TNamedEvent::ECreate::Created);
    // The leftover "1" must not make the new event start as set, so Create clears it.
    EXPECT_FALSE(TNamedEvent::IsSet(kName));
}

TEST(TNamedEvent, LinksAtTheNameAreNotFollowed)
{
    const std::string path = TNamedEvent::PathFor(kName);
    const std::string target = platform::PrivateRuntimeDir() + "/target";
    std::ofstream(target) << "keep";
    // An earlier marker file would make symlink fail with EEXIST.
    unlink(path.c_str());
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    TNamedEvent event(kName);
    int error = 0;
    EXPECT_EQ(event.Create(&error), TNamedEvent::ECreate::Failed);
    // ELOOP is what open reports for a link when told not to follow it; the target's text shows
    // that nothing was written through it.
    EXPECT_EQ(error, ELOOP);
    EXPECT_FALSE(TNamedEvent::IsPresent(kName));
    std::ifstream file(target);
    std::string content;
    file >> content;
    EXPECT_EQ(content, "keep");
    unlink(path.c_str());
}
