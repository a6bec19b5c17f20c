/*
 * Gives direct, seekable reading of a ZIP member that is stored without compression or encryption.
 * ZipMemberOpen finds the member with libzip, then opens the archive a second time as a plain file
 * and follows the end record, central directory and local header itself to learn where the data
 * starts. After that, seek, read and tell work on that one stream, with positions relative to the
 * start of the member. Failures leave a text in one shared buffer, read through ZipLastError.
 */
#include "content/ZipMemberSource.h"

#include "content/ByteOrder.h"

#include <zip.h>

#include <cstring>
#include <string>

namespace {

// 256 characters and a terminator, shared by all sources.
char g_lastError[257];

const uint32_t kLocalHeader = 0x04034b50;
const uint32_t kCentralHeader = 0x02014b50;
const uint32_t kEndOfDirectory = 0x06054b50;
const uint32_t kZip64Locator = 0x07064b50;
const uint32_t kZip64End = 0x06064b50;
// The window in which libzip itself looks for the end record: comment, record and locator.
const int64_t kTailWindow = 65535 + 22 + 20;

struct Directory {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t entries = 0;
};

bool readAt(FILE* f, uint64_t offset, void* buffer, size_t length)
{
    return offset <= uint64_t(INT64_MAX) && fseeko(f, off_t(offset), SEEK_SET) == 0
           && std::fread(buffer, 1, length, f) == length;
}

int64_t sizeOf(FILE* f)
{
    return fseeko(f, 0, SEEK_END) == 0 ? int64_t(ftello(f)) : -1;
}

bool zip64Directory(FILE* f, uint64_t endRecord, Directory* dir)
{
    unsigned char locator[20];
    unsigned char record[56];
    // The ZIP64 locator takes the 20 bytes directly before the end record and holds the position
    // of the 64-bit end record at byte 8. *dir is changed after both signatures have matched.
    if (endRecord < 20 || !readAt(f, endRecord - 20, locator, sizeof locator) || ReadLe32(locator) != kZip64Locator)
        return false;
    if (!readAt(f, ReadLe64(locator + 8), record, sizeof record) || ReadLe32(record) != kZip64End)
        return false;
    dir->entries = ReadLe64(record + 32);
    dir->size = ReadLe64(record + 40);
    dir->offset = ReadLe64(record + 48);
    return true;
}

// The end record nearest the end of the file that points at a plausible central directory.
bool findDirectory(FILE* f, int64_t fileSize, Directory* dir)
{
    const int64_t window = fileSize < kTailWindow ? fileSize : kTailWindow;
    std::string tail(size_t(window), '\0');
    if (window < 22 || !readAt(f, uint64_t(fileSize - window), &tail[0], tail.size()))
        return false;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(tail.data());
    // Starts where a 22-byte record still fits and moves toward the front. The signature may also
    // turn up inside an archive comment, so a candidate that fails a test below is skipped and the
    // search goes on.
    for (int64_t at = window - 22; at >= 0; --at) {
        if (ReadLe32(t + at) != kEndOfDirectory)
            continue;
        const uint64_t recordPos = uint64_t(fileSize - window + at);
        Directory d{ReadLe32(t + at + 16), ReadLe32(t + at + 12), ReadLe16(t + at + 10)};
        // A field filled with ones means the real value is in the ZIP64 record.
        if ((d.entries == 0xFFFF || d.offset == 0xFFFFFFFF || d.size == 0xFFFFFFFF)
            && !zip64Directory(f, recordPos, &d))
            continue;
        unsigned char sig[4];
        // The directory must end at or before its end record. This also keeps offset + size from
        // overflowing in localHeaderOffset.
        if (d.offset > recordPos || d.size > recordPos - d.offset)
            continue;
        // An empty directory has no first entry to check; localHeaderOffset then refuses any
        // index.
        if (d.entries > 0 && (!readAt(f, d.offset, sig, 4) || ReadLe32(sig) != kCentralHeader))
            continue;
        *dir = d;
        return true;
    }
    return false;
}

// The local-header offset held in a central entry, taking the 64-bit form from its extra field.
bool entryOffset(FILE* f, uint64_t extraPos, const unsigned char* entry, uint64_t* offset)
{
    *offset = ReadLe32(entry + 42);
    if (*offset != 0xFFFFFFFF)
        return true;
    const uint16_t extraLength = ReadLe16(entry + 30);
    std::string extra(extraLength, '\0');
    if (!readAt(f, extraPos, &extra[0], extra.size()))
        return false;
    const unsigned char* e = reinterpret_cast<const unsigned char*>(extra.data());
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint16_t id = ReadLe16(e + at);
        const uint16_t length = ReadLe16(e + at + 2);
        if (id == 1) {
            // The ZIP64 extra field holds just the values that are saturated in the entry, in the
            // order size, compressed size, offset. With both sizes saturated the offset comes
            // after 16 bytes, with neither it comes first.
            size_t skip = (ReadLe32(entry + 24) == 0xFFFFFFFF ? 8 : 0) + (ReadLe32(entry + 20) == 0xFFFFFFFF ? 8 : 0);
            if (skip + 8 > length || at + 4 + skip + 8 > extra.size())
                return false;
            *offset = ReadLe64(e + at + 4 + skip);
            return true;
        }
        // Steps over the 4-byte head and the body of a field with another id.
        at += 4 + size_t(length);
    }
    return false;
}

// Walks the central directory to entry index and checks that it carries the expected name.
bool localHeaderOffset(FILE* f, int64_t fileSize, uint64_t index, const std::string& rawName, uint64_t* offset)
{
    Directory dir;
    if (!findDirectory(f, fileSize, &dir) || index >= dir.entries)
        return false;
    const uint64_t end = dir.offset + dir.size;
    uint64_t pos = dir.offset;
    unsigned char entry[46];
    for (uint64_t i = 0;; ++i) {
        // Besides checking the entry, this ends the loop when the directory holds fewer entries
        // than its end record claims.
        if (pos + sizeof entry > end || !readAt(f, pos, entry, sizeof entry) || ReadLe32(entry) != kCentralHeader)
            return false;
        const uint64_t nameLength = ReadLe16(entry + 28);
        if (i == index) {
            std::string name(nameLength, '\0');
            // The index comes from libzip, while the directory was found here; comparing names
            // confirms that both mean the same entry.
            return readAt(f, pos + 46, &name[0], name.size()) && name == rawName
                   && entryOffset(f, pos + 46 + nameLength, entry, offset);
        }
        // Name, extra field and comment follow the fixed 46 bytes: with a name of 8 bytes and
        // nothing else, the next entry is 54 bytes on.
        pos += sizeof entry + nameLength + ReadLe16(entry + 30) + ReadLe16(entry + 32);
    }
}

// Reads the member's local header: its own name and extra lengths place the data.
bool dataOffset(FILE* f, int64_t fileSize, uint64_t header, const std::string& rawName, uint64_t size, uint64_t* offset)
{
    unsigned char local[30];
    if (!readAt(f, header, local, sizeof local) || ReadLe32(local) != kLocalHeader) {
        SetZipLastError("Local header is invalid");
        return false;
    }
    // Bit 0 of the flags marks encryption, and method 0 means stored. The local header is tested
    // as well as the values libzip reported.
    if ((ReadLe16(local + 6) & 1) != 0 || ReadLe16(local + 8) != 0) {
        SetZipLastError("Member is compressed or encrypted");
        return false;
    }
    // The lengths must come from the local header, as its extra field may differ in size from the
    // central one. With the header at 0, a name of 8 bytes and no extra field, the data starts at
    // 38.
    const uint16_t nameLength = ReadLe16(local + 26);
    std::string name(nameLength, '\0');
    if (!readAt(f, header + 30, &name[0], name.size()) || name != rawName) {
        SetZipLastError("Local header is invalid");
        return false;
    }
    *offset = header + 30 + nameLength + ReadLe16(local + 28);
    if (*offset > uint64_t(fileSize) || size > uint64_t(fileSize) - *offset) {
        SetZipLastError("Member lies outside the file");
        return false;
    }
    return true;
}

struct MemberInfo {
    uint64_t index = 0;
    uint64_t size = 0;
    std::string rawName;
};

// Looks the member up with libzip and refuses what cannot be read raw.
bool lookUp(const char* archivePath, const char* memberName, MemberInfo* info)
{
    int error = 0;
    zip_t* archive = zip_open(archivePath, ZIP_RDONLY, &error);
    if (!archive) {
        SetZipLastError("zip_open FAILED");
        return false;
    }
    const zip_int64_t index = zip_name_locate(archive, memberName, 0);
    zip_stat_t st;
    zip_stat_init(&st);
    bool ok = index >= 0 && zip_stat_index(archive, zip_uint64_t(index), 0, &st) == 0;
    // The raw name is asked for so that it can be compared byte by byte with the names in the
    // file.
    const char* raw = ok ? zip_get_name(archive, zip_uint64_t(index), ZIP_FL_ENC_RAW) : nullptr;
    if (!ok || !raw) {
        // SetZipLastError copies the text, which belongs to the archive and would be lost after
        // zip_discard. The same goes for the name, copied into info below.
        SetZipLastError(zip_strerror(archive));
        ok = false;
    } else if (st.comp_method != ZIP_CM_STORE || st.encryption_method != ZIP_EM_NONE || st.comp_size != st.size) {
        SetZipLastError("Member is compressed or encrypted");
        ok = false;
    } else {
        *info = MemberInfo{zip_uint64_t(index), st.size, raw};
    }
    zip_discard(archive);
    return ok;
}

} // namespace

int ZipMemberOpen(const char* archivePathUtf8, const char* memberName, ZipMemberSource* out)
{
    // A null out returns without setting an error text. Otherwise out is overwritten without a
    // look at what it held, so a source still in use must be closed first.
    if (!out)
        return -1;
    *out = ZipMemberSource();
    if (!archivePathUtf8 || !memberName) {
        SetZipLastError("Parameter is invalid");
        return -1;
    }
    MemberInfo info;
    if (!lookUp(archivePathUtf8, memberName, &info))
        return -1;
    FILE* f = std::fopen(archivePathUtf8, "rb");
    if (!f) {
        SetZipLastError("Open file fail");
        return -1;
    }
    const int64_t fileSize = sizeOf(f);
    uint64_t header = 0;
    uint64_t offset = 0;
    if (fileSize < 0 || !localHeaderOffset(f, fileSize, info.index, info.rawName, &header)) {
        // localHeaderOffset sets no text itself, whereas dataOffset does, so the next failure
        // branch just closes the file.
        SetZipLastError("Central directory is invalid");
        std::fclose(f);
        return -1;
    }
    if (!dataOffset(f, fileSize, header, info.rawName, info.size, &offset)) {
        std::fclose(f);
        return -1;
    }
    *out = ZipMemberSource{f, offset, info.size};
    return ZipMemberSeek(out, 0);
}

int ZipMemberSeek(ZipMemberSource* source, uint64_t position)
{
    if (!source || !source->file) {
        SetZipLastError("File is not opened");
        return -1;
    }
    // A position equal to the size is allowed and stands for the end of the member.
    if (position > source->size) {
        SetZipLastError("Parameter is invalid");
        return -1;
    }
    return fseeko(source->file, off_t(source->dataOffset + position), SEEK_SET) == 0 ? 0 : -1;
}

int64_t ZipMemberRead(ZipMemberSource* source, void* buffer, uint64_t length)
{
    if (!source || !source->file) {
        SetZipLastError("File is not opened");
        return -1;
    }
    const int64_t tell = ZipMemberTell(source);
    // Also covers a stream position that cannot be read or lies before the member; both return 0,
    // like the end.
    if (tell < 0 || uint64_t(tell) >= source->size)
        return 0;
    const uint64_t remaining = source->size - uint64_t(tell);
    // Cuts the read at the end of the member, since the archive goes on behind it: with size 100
    // and position 90, a request for 64 bytes reads 10.
    if (length >= remaining)
        length = remaining;
    return int64_t(std::fread(buffer, 1, size_t(length), source->file));
}

int64_t ZipMemberTell(const ZipMemberSource* source)
{
    if (!source || !source->file)
        return -1;
    const int64_t position = ftello(source->file);
    // The position is taken from the stream itself, so moving source->file by other means moves
    // the member position too.
    return position < 0 ? -1 : position - int64_t(source->dataOffset);
}

bool ZipMemberAtEnd(const ZipMemberSource* source)
{
    // True as soon as the last byte has been read, without a further read. A source that is not
    // open gives -1 from ZipMemberTell, which does not match a size.
    return source && ZipMemberTell(source) == int64_t(source->size);
}

int ZipMemberRewind(ZipMemberSource* source)
{
    return ZipMemberSeek(source, 0);
}

int ZipMemberClose(ZipMemberSource* source)
{
    if (source && source->file)
        std::fclose(source->file);
    if (source)
        *source = ZipMemberSource();
    return 0;
}

const char* ZipLastError()
{
    // Points into the shared buffer: the next failure changes the text, and a successful call does
    // not clear it.
    return g_lastError;
}

int SetZipLastError(const char* text)
{
    // A null text keeps the previous message.
    if (!text)
        return 0;
    std::memset(g_lastError, 0, sizeof g_lastError);
    // Copies at most 256 characters, so the last zero from memset remains as the terminator for
    // longer texts.
    std::strncpy(g_lastError, text, sizeof g_lastError - 1);
    return 1;
}
