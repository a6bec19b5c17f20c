/*
 * Serves reads by copying out of a vector, giving a shorter count at the end of the data and -1
 * for a bad range or a simulated failure.
 */
#pragma once

#include "pdf/engine/IPdfByteSource.h"

#include <cstring>
#include <vector>

// A book in memory; with failAfter set, reads that reach past that many bytes fail.
class TMemorySource : public IPdfByteSource
{
public:
    explicit TMemorySource(std::vector<char> bytes, int64_t failAfter = -1)
        : mBytes(std::move(bytes)), mFailAfter(failAfter)
    {
    }
    int64_t SourceSize() override { return int64_t(mBytes.size()); }
    int64_t SourceReadAt(int64_t pos, char* data, int64_t size) override
    {
        // With failAfter 100, ten bytes at 90 succeed and ten at 91 fail with nothing copied. A
        // read starting exactly at the end returns 0.
        if (pos < 0 || size < 0 || pos > SourceSize() || (mFailAfter >= 0 && pos + size > mFailAfter))
            return -1;
        const int64_t n = pos + size > SourceSize() ? SourceSize() - pos : size;
        std::memcpy(data, mBytes.data() + pos, size_t(n));
        return n;
    }

private:
    std::vector<char> mBytes;
    int64_t mFailAfter;
};
