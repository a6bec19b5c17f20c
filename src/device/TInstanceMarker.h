#pragma once

#include "platform/TNamedEvent.h"

#include <cstdint>
#include <string>

// A single-instance marker holding one 32-bit value (a process id), in place of a named shared
// memory segment: a lock-held marker in the private runtime folder says the owner runs, and a
// private file beside it holds the value. A crash frees the lock, and a stale value then counts
// for nothing.
class TInstanceMarker
{
public:
    explicit TInstanceMarker(const std::string& name);
    ~TInstanceMarker();
    TInstanceMarker(const TInstanceMarker&) = delete;
    TInstanceMarker& operator=(const TInstanceMarker&) = delete;

    platform::TNamedEvent::ECreate Create(int* error);
    bool Write(std::uint32_t value);
    bool IsHeld() const { return m_event.IsHeld(); }

    static bool IsPresent(const std::string& name);
    // The value of a marker that is present; false when no process holds it. *written (when
    // given) says whether its holder has written a value yet (0 when not).
    static bool Read(const std::string& name, std::uint32_t* value, bool* written = nullptr);

private:
    static std::string ValuePath(const std::string& name);

    std::string m_name;
    platform::TNamedEvent m_event;
};
