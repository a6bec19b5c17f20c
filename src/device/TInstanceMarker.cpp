#include "device/TInstanceMarker.h"

#include "platform/PlainFiles.h"
#include "platform/PrivateFiles.h"

#include <cstring>

TInstanceMarker::TInstanceMarker(const std::string& name) : m_name(name), m_event(name) {}

TInstanceMarker::~TInstanceMarker()
{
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
    return m_event.Create(error);
}

bool TInstanceMarker::Write(std::uint32_t value)
{
    if (!m_event.IsHeld() || ValuePath(m_name).empty())
        return false;
    return platform::WritePrivateFile(ValuePath(m_name), std::string(reinterpret_cast<const char*>(&value), 4));
}

bool TInstanceMarker::IsPresent(const std::string& name)
{
    return platform::TNamedEvent::IsPresent(name);
}

bool TInstanceMarker::Read(const std::string& name, std::uint32_t* value)
{
    if (!IsPresent(name))
        return false;
    std::string content;
    *value = 0;
    if (platform::ReadPrivateFile(ValuePath(name), &content, 4) && content.size() == 4)
        std::memcpy(value, content.data(), 4);
    return true;
}
