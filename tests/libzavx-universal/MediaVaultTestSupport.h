#pragma once

#include "ZAVFile.h"
#include "ZAVMisc.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace mvtest {

inline std::string FixturePath(const std::string& name)
{
    return std::string(MEDIAVAULT_FIXTURE_DIR) + "/" + name;
}

inline std::string TempDir()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Sends the library's log to a file of its own while the object lives.
class LogCapture
{
public:
    LogCapture() : m_path(TempDir() + "/mediavault-log-" + std::to_string(getpid()) + ".txt")
    {
        zavSetLogFile(m_path.c_str());
    }
    ~LogCapture()
    {
        zavSetLogFile(nullptr);
        std::remove(m_path.c_str());
    }
    std::string Text() const { return ReadText(m_path); }
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    std::string m_path;
};

// The name of the fixture clip an entry points at ("CLIP:<name>:..."), or "" when the bytes are
// not a clip's start, or "(empty)" for an entry without bytes.
inline std::string ClipName(const EntryInfo& entry)
{
    if (entry.length == 0)
        return "(empty)";
    std::ifstream in(entry.name, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(entry.offset));
    std::string head(64, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.compare(0, 5, "CLIP:") != 0)
        return "";
    const size_t end = head.find(':', 5);
    return end == std::string::npos ? "" : head.substr(5, end - 5);
}

} // namespace mvtest
