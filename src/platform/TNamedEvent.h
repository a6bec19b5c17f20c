#pragma once

#include "platform/PrivateFiles.h"

#include <string>

namespace platform {

// A named, manual-reset event shared between processes of one user, in place of a kernel event.
// It is a marker file in the private runtime folder: the event exists while its creator holds an
// exclusive flock on the file, and is set while the file holds "1". A crash frees the lock, so a
// stale file means "absent". A "Global\" or "Local\" namespace in the name is dropped.
class TNamedEvent
{
public:
    enum class ECreate { Created, AlreadyExists, Failed };

    explicit TNamedEvent(const std::string& name);
    ~TNamedEvent();
    TNamedEvent(const TNamedEvent&) = delete;
    TNamedEvent& operator=(const TNamedEvent&) = delete;

    // Takes the lock and leaves the event not set; errno-style code in *error on Failed.
    ECreate Create(int* error);
    bool Set();
    bool Reset();
    // Resets the event and gives up the lock: the name no longer exists.
    void Close();
    bool IsHeld() const { return m_file.IsOpen(); }

    // Seen from any process: does the event exist, and is it set.
    static bool IsPresent(const std::string& name);
    static bool IsSet(const std::string& name);
    // The marker file for a name; empty when the name is unusable or there is no runtime folder.
    static std::string PathFor(const std::string& name);

private:
    std::string m_name;
    TPrivateFile m_file;
};

} // namespace platform
