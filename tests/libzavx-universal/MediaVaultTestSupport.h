#pragma once

#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/containers/ZAVAbstractMediaFile.h"
#include "libzavx-universal/containers/ZAVFile.h"
#include "libzavx-universal/server/ZAVServeRecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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
    // An empty text is in every log, so asking for one is a fault of the test.
    bool Contains(const std::string& text) const
    {
        if (text.empty()) {
            ADD_FAILURE() << "Contains(\"\") holds for every log; expect a line or an empty log";
            return false;
        }
        return Text().find(text) != std::string::npos;
    }
    // For lines that the library's threads write after the test has moved on (a send to a client
    // that has already gone): polls the log until the deadline.
    bool ContainsWithin(const std::string& text, int milliseconds) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!Contains(text)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // A line when given, else a log with nothing after the line the log file opens with.
    bool Holds(const char* line) const
    {
        if (line)
            return Contains(line);
        const std::string text = Text();
        const size_t opening = text.find('\n');
        return opening == std::string::npos || opening + 1 == text.size();
    }

private:
    std::string m_path;
};

// The name of the fixture clip an entry points at ("CLIP:<name>:..."), or "" when the bytes are
// not a clip's start, or "(empty)" for an entry without bytes.
inline std::string ClipName(const EntryInfo& entry)
{
    if (entry.length == 0)
        return "(empty)";
    std::ifstream in(entry.containerPath, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(entry.offset));
    std::string head(64, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.compare(0, 5, "CLIP:") != 0)
        return "";
    const size_t end = head.find(':', 5);
    return end == std::string::npos ? "" : head.substr(5, end - 5);
}

inline std::vector<std::string> ClipNames(const std::vector<EntryInfo>& entries)
{
    std::vector<std::string> names;
    for (const EntryInfo& entry : entries)
        names.push_back(ClipName(entry));
    return names;
}

// The clip names of a page's entries (page 0: of every page).
inline std::vector<std::string> PageClips(ZAVAbstractMediaFile& file, int page)
{
    std::vector<EntryInfo> entries;
    file.getPageEntryInfos(entries, page);
    return ClipNames(entries);
}

// prefix followed by suffix printed with digits digits.
inline std::string Code(const char* prefix, int suffix, int digits = 5)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%s%0*d", prefix, digits, suffix);
    return text;
}

// A piece of length bytes at offset in the container at path.
inline PieceInfo ContainerPiece(const std::string& path, const std::string& type, uint64_t offset, uint64_t length)
{
    PieceInfo piece;
    piece.containerPath = path;
    piece.offset = offset;
    piece.length = length;
    piece.mediaType = type;
    return piece;
}

// A media file of type T over a fixture, parsed.
template <class T> std::unique_ptr<T> Parsed(const std::string& fixture)
{
    auto file = std::make_unique<T>(ZAVFile(FixturePath(fixture)));
    EXPECT_TRUE(file->parse()) << fixture;
    return file;
}

} // namespace mvtest
