#include "content/ZipStoredWalk.h"

#include "content/ByteOrder.h"
#include "content/ZipMemberSource.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const uint32_t kLocal = 0x04034b50;
const uint32_t kCentral = 0x02014b50;
const uint32_t kEnd = 0x06054b50;
const uint32_t kDescriptor = 0x08074b50;

struct Walk {
    FILE* file;
    uint64_t size;
    uint64_t position;
};

bool readAt(FILE* f, uint64_t offset, void* buffer, size_t length)
{
    return offset <= uint64_t(INT64_MAX) && fseeko(f, off_t(offset), SEEK_SET) == 0
           && std::fread(buffer, 1, length, f) == length;
}

// The stored size of a ZIP64 member from its extra record (id 1, first value).
bool zip64Size(const unsigned char* extra, size_t length, uint64_t* size)
{
    for (size_t at = 0; at + 4 <= length;) {
        const size_t dataSize = ReadLe16(extra + at + 2);
        if (at + 4 + dataSize > length)
            return false;
        if (ReadLe16(extra + at) == 1 && dataSize >= 8) {
            *size = ReadLe64(extra + at + 4);
            return true;
        }
        at += 4 + dataSize;
    }
    return false;
}

// One member: its header, its bytes and any data descriptor. 1 next member, 0 directory, -1 refused.
int step(Walk* w, const char** why)
{
    unsigned char h[30];
    if (w->size - w->position < sizeof h || !readAt(w->file, w->position, h, sizeof h))
        return *why = "the archive ends before its central directory", -1;
    const uint32_t sig = ReadLe32(h);
    if (sig == kCentral || sig == kEnd)
        return 0;
    if (sig != kLocal)
        return *why = "other bytes between the members", -1;
    const uint16_t flags = ReadLe16(h + 6);
    const bool encrypted = flags & 1;
    const uint32_t packed = ReadLe32(h + 18);
    const bool sized = packed != 0 && packed != 0xFFFFFFFF;
    if ((flags & 8) && !(encrypted && sized))
        return *why = "a member's sizes follow its data", -1;
    if (!encrypted && (ReadLe16(h + 8) != 0 || packed != ReadLe32(h + 22)))
        return *why = "a member is compressed", -1;
    if (encrypted && packed == 0xFFFFFFFF)
        return *why = "an encrypted member has ZIP64 sizes", -1;
    const size_t names = ReadLe16(h + 26) + size_t(ReadLe16(h + 28));
    std::string extra(ReadLe16(h + 28), '\0');
    uint64_t length = packed;
    if (packed == 0xFFFFFFFF
        && (!readAt(w->file, w->position + 30 + ReadLe16(h + 26), &extra[0], extra.size())
            || !zip64Size(reinterpret_cast<const unsigned char*>(extra.data()), extra.size(), &length)))
        length = 0;
    const uint64_t data = w->position + 30 + names;
    if (data > w->size || length > w->size - data)
        return *why = "a member runs past the end of the file", -1;
    w->position = data + length;
    if (flags & 8) {
        unsigned char d[4] = {0, 0, 0, 0};
        w->position += readAt(w->file, w->position, d, 4) && ReadLe32(d) == kDescriptor ? 16 : 12;
    }
    return 1;
}

} // namespace

int ZipStoredWalk(const char* archivePathUtf8)
{
    FILE* f = archivePathUtf8 ? std::fopen(archivePathUtf8, "rb") : nullptr;
    if (!f) {
        SetZipLastError("The archive cannot be opened");
        return -1;
    }
    Walk w{f, 0, 0};
    const bool sized = fseeko(f, 0, SEEK_END) == 0 && ftello(f) >= 0;
    w.size = sized ? uint64_t(ftello(f)) : 0;
    const char* why = "the archive cannot be read";
    int result = sized ? 1 : -1;
    while (result == 1)
        result = step(&w, &why);
    std::fclose(f);
    if (result < 0)
        SetZipLastError(why);
    return result < 0 ? -1 : 0;
}
