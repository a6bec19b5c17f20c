#pragma once

#include <cstdint>
#include <cstdio>

// One stored (uncompressed, unencrypted) member of a ZIP archive, read straight from the
// archive file. The position in the member is the file's position minus dataOffset.
struct ZipMemberSource {
    FILE* file = nullptr;
    uint64_t dataOffset = 0;
    uint64_t size = 0;
};

// Opens memberName (UTF-8) of the archive at archivePathUtf8: 0, or -1 with ZipLastError set.
// Compressed and encrypted members are refused.
int ZipMemberOpen(const char* archivePathUtf8, const char* memberName, ZipMemberSource* out);
// Positions up to size are allowed; reads at size give 0.
int ZipMemberSeek(ZipMemberSource* source, uint64_t position);
// Bytes read (at most to the member's end), or -1.
int64_t ZipMemberRead(ZipMemberSource* source, void* buffer, uint64_t length);
int64_t ZipMemberTell(const ZipMemberSource* source);
bool ZipMemberAtEnd(const ZipMemberSource* source);
int ZipMemberRewind(ZipMemberSource* source);
int ZipMemberClose(ZipMemberSource* source);

// The last failure's text (process-wide, diagnostic only); success does not clear it.
const char* ZipLastError();
// Copies at most 256 characters; 1, or 0 for a null text.
int SetZipLastError(const char* text);
