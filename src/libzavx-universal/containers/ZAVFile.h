#pragma once

#include "platform/FileHandle.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A block of bytes read from a file.
struct ZAVBuffer {
    std::shared_ptr<std::vector<uint8_t>> data;
    int64_t length = 0;
};

// One piece of media inside a container: the container's path, and where its bytes lie.
struct EntryInfo {
    std::string containerPath;
    uint64_t length = 0;
    uint64_t offset = 0;
    std::string type;
};

// One stored member of a ZIP archive as the walk lists it: where its bytes lie in the archive.
struct ZipMember {
    std::string name;
    uint64_t length = 0;
    uint64_t offset = 0;
    std::string type; // the name's extension
};

// A container file, opened from a UTF-8 path or over a C stream the caller opened.
// One position, no lock: one thread uses an object at a time.
class ZAVFile
{
public:
    enum EHandleType { HANDLE_NONE = 0, HANDLE_STREAM = 1, HANDLE_SYSTEM = 2 };

    ZAVFile();
    explicit ZAVFile(const std::string& path);
    // Takes over the stream: closing this object closes it.
    explicit ZAVFile(FILE* stream);
    ~ZAVFile();
    ZAVFile(ZAVFile&& other) noexcept;
    ZAVFile& operator=(ZAVFile&& other) noexcept;
    ZAVFile(const ZAVFile&) = delete;
    ZAVFile& operator=(const ZAVFile&) = delete;

    // Modes 1 and 2 open for reading and writing (created when missing), others for reading.
    // A failure logs, sets the last error 16 and gives false.
    bool mOpen(int mode);
    void close();
    bool isOpen() const;
    // Positions from the start; the new position, or -1.
    int64_t seek(int64_t offset);
    int64_t tell() const;
    int64_t seekEnd();
    // Bytes read at the current position (fewer at the end), 0 with no handle or on an error.
    int64_t read(void* buffer, int64_t length);
    int64_t readContent(void* buffer, int64_t length);
    // length bytes (the whole size when 0) from the current position, never past the end.
    ZAVBuffer readBuffer(int64_t length);
    // Lists the stored members of a ZIP archive that lies from start to end (-1: the end of
    // the file); see the .cpp for the stop rules.
    bool getZipEntryInfo(int64_t start, int64_t end, std::vector<ZipMember>& entries);
    bool getZipEntryInfo(std::vector<ZipMember>& entries) { return getZipEntryInfo(0, -1, entries); }
    // The last walk ended at the archive's central directory (not at the end of the bytes or
    // at other bytes).
    bool zipWalkReachedDirectory() const { return m_walkReachedDirectory; }

    const std::string& path() const { return m_path; }
    bool hasData() const { return m_hasData; }
    int64_t size() const { return m_size; }
    const std::string& suffix() const { return m_suffix; }
    int handleType() const { return m_handleType; }
    // errno of the last failed open, seek or read.
    int lastErrno() const { return m_errno; }

private:
    bool readZipEntry(int64_t& position, int64_t end, std::vector<ZipMember>& entries, bool& more);
    int64_t descriptorLength(int64_t position);

    std::string m_path;
    bool m_hasData = false;
    int64_t m_size = -1;
    std::string m_suffix;
    int m_handleType = HANDLE_NONE;
    FILE* m_stream = nullptr;
    platform::TFileHandle m_handle;
    int64_t m_position = 0;
    int m_errno = 0;
    bool m_walkReachedDirectory = false;
};

// True when the file can be opened for reading.
bool canOpenForRead(const std::string& path);
// Size of the file, -1 when it cannot be opened.
int64_t fileSize(const std::string& path);
bool pathExists(const std::string& path);
// The whole file into buffer; false when it cannot be opened.
bool readWholeFile(const std::string& path, ZAVBuffer& buffer);
bool truncateFile(const std::string& path, int64_t size);
// Text after the last "." (the whole text when there is none).
std::string suffixOf(const std::string& text);
// Text before the last "." (the whole text when there is none).
std::string withoutSuffix(const std::string& text);
// Text up to and including the last "/" or "\"; empty when there is none.
std::string dirOf(const std::string& text);
// Text after the last "/" or "\"; the whole text when there is none.
std::string fileNameOf(const std::string& text);
// The system's message for the calling thread's errno; empty when errno is 0.
std::string formatLastError();
