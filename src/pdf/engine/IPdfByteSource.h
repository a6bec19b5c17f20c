#pragma once

#include <cstdint>

// The bytes of one book, read at positions. ReadAt returns the bytes delivered or -1; it may be
// called from any one thread at a time.
class IPdfByteSource
{
public:
    virtual ~IPdfByteSource() = default;
    virtual int64_t SourceSize() = 0;
    virtual int64_t SourceReadAt(int64_t pos, char* data, int64_t size) = 0;
};
