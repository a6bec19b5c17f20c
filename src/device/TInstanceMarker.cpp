/*
 * Marks a running instance with a named event and keeps a 32-bit value in a file beside it. The
 * holder calls Create before Write; others use the static IsPresent and Read by name.
 */
#include "device/TInstanceMarker.h"

#include "platform/PlainFiles.h"
#include "platform/PrivateFiles.h"

#include <cstring>

TInstanceMarker::TInstanceMarker(const std::string& name) : m_name(name), m_event(name) {}

TInstanceMarker::~TInstanceMarker()
{
    // The value file goes while the event is still held; after Close a new holder could already
    // have written its own.
    if (m_event.IsHeld())
        platform::RemoveFile(ValuePath(m_name));
    m_event.Close();
}

std::string TInstanceMarker::ValuePath(const std::string& name)
{
    const std::string marker = platform::TNamedEvent::PathFor(name);
    return marker.empty() ? std::string() : marker + ".value";
}

platform::TNamedEvent::ECreate TInstanceMarker::Create(int* error)
{
    const platform::TNamedEvent::ECreate created = m_event.Create(error);
    // A crashed holder's value is not ours: until Write the marker has none.
    if (created == platform::TNamedEvent::ECreate::Created && !ValuePath(m_name).empty())
        platform::RemoveFile(ValuePath(m_name));
    return created;
}

bool TInstanceMarker::Write(std::uint32_t value)
{
    // Only the holder may write, so a process that failed to create the marker cannot change the
    // value.
    if (!m_event.IsHeld() || ValuePath(m_name).empty())
        return false;
    return platform::WritePrivateFile(ValuePath(m_name), std::string(reinterpret_cast<const char*>(&value), 4));
}

bool TInstanceMarker::IsPresent(const std::string& name)
{
    return platform::TNamedEvent::IsPresent(name);
}

bool TInstanceMarker::Read(const std::string& name, std::uint32_t* value, bool* written)
{
    *value = 0;
    if (written)
        *written = false;
    if (!IsPresent(name))
        return false;
    std::string content;
    // A value that is missing or not 4 bytes long counts as not written: the result is still true,
    // with *value 0.
    if (platform::ReadPrivateFile(ValuePath(name), &content, 4) && content.size() == 4) {
        std::memcpy(value, content.data(), 4);
        if (written)
            *written = true;
    }
    return true;
}
