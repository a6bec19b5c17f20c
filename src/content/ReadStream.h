#pragma once

#include <cstddef>
#include <cstdint>

// A read stream: a table of nine operations followed by the stream's own data. One stream
// may be opened many times; every open gives an independent handle. Offsets and positions are
// 64-bit. No Qt: the container readers build on these blocks.
struct ReadStream {
    void* (*open)(ReadStream* stream); // handle, null on failure
    int (*close)(void* handle);
    size_t (*read)(void* buffer, size_t size, size_t count, void* handle); // whole elements
    int (*seek)(void* handle, int64_t offset, int origin);                 // origin 0 start, 1 current, 2 end
    int64_t (*tell)(void* handle);
    void (*rewind)(void* handle);
    int (*eof)(void* handle);
    int (*error)(void* handle);
    void (*free)(ReadStream* stream); // frees the stream record
};

// A stream over a file (UTF-8 path of up to 510 bytes); null when the path is longer or null.
ReadStream* OpenFileReadStream(const char* path);

// A stream that narrows inner (owned from now on) to length bytes from offset; null when
// inner is null.
ReadStream* OpenWindowReadStream(ReadStream* inner, uint64_t offset, uint64_t length);
