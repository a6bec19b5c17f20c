/*
 * Builds two kinds of stream behind one table of operations: one over a stdio file, one that shows
 * a byte range of another stream. Each record begins with its table, so the pointer handed out is
 * also the record's address and the callbacks cast it back. A window reads and seeks through its
 * inner stream, shifted by its start, while keeping its own position from 0. Its open handles
 * point to the window's record, so they must be closed before the stream is freed.
 */
#include "content/ReadStream.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// ops has to stay the first member: open and free receive a ReadStream pointer and cast it to this
// type.
struct FileStream {
    ReadStream ops;
    char path[512];
};

struct WindowStream {
    ReadStream ops;
    ReadStream* inner;
    uint64_t start;
    uint64_t maxLength;
};

// One open of a window. position counts from the window's start, and the inner handle stands at
// start + position; available is the window's length after clipping to the inner size.
struct WindowHandle {
    void* inner;
    WindowStream* stream;
    uint64_t available;
    uint64_t position;
};

void* fileOpen(ReadStream* stream)
{
    return std::fopen(reinterpret_cast<FileStream*>(stream)->path, "rb");
}

int fileClose(void* handle)
{
    return std::fclose(static_cast<FILE*>(handle));
}

size_t fileRead(void* buffer, size_t size, size_t count, void* handle)
{
    return std::fread(buffer, size, count, static_cast<FILE*>(handle));
}

int fileSeek(void* handle, int64_t offset, int origin)
{
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2)
        return -1;
    return fseeko(static_cast<FILE*>(handle), static_cast<off_t>(offset), origins[origin]);
}

int64_t fileTell(void* handle)
{
    return ftello(static_cast<FILE*>(handle));
}
void fileRewind(void* handle)
{
    std::rewind(static_cast<FILE*>(handle));
}
int fileEof(void* handle)
{
    return std::feof(static_cast<FILE*>(handle));
}
int fileError(void* handle)
{
    return std::ferror(static_cast<FILE*>(handle));
}
void fileFree(ReadStream* stream)
{
    delete reinterpret_cast<FileStream*>(stream);
}

void* windowOpen(ReadStream* stream)
{
    WindowStream* w = reinterpret_cast<WindowStream*>(stream);
    ReadStream* inner = w->inner;
    void* innerHandle = inner->open(inner);
    if (!innerHandle)
        return nullptr;
    // The inner size is found by seeking to the end, so the inner stream must be seekable. A start
    // at or past that size fails the open, which keeps the later subtraction above zero.
    const bool sized = inner->seek(innerHandle, 0, 2) == 0;
    const int64_t size = sized ? inner->tell(innerHandle) : -1;
    if (size < 0 || w->start >= static_cast<uint64_t>(size)
        || inner->seek(innerHandle, static_cast<int64_t>(w->start), 0) != 0) {
        inner->close(innerHandle);
        return nullptr;
    }
    WindowHandle* h = new (std::nothrow) WindowHandle;
    if (!h) {
        inner->close(innerHandle);
        return nullptr;
    }
    // With 100 inner bytes and start 80, rest is 20: a maxLength of 50 gives 20 available bytes, a
    // maxLength of 10 gives 10.
    const uint64_t rest = static_cast<uint64_t>(size) - w->start;
    *h = WindowHandle{innerHandle, w, rest < w->maxLength ? rest : w->maxLength, 0};
    return h;
}

int windowClose(void* handle)
{
    WindowHandle* h = static_cast<WindowHandle*>(handle);
    if (!h)
        return -1;
    const int result = h->stream->inner->close(h->inner);
    delete h;
    return result;
}

size_t windowRead(void* buffer, size_t size, size_t count, void* handle)
{
    WindowHandle* h = static_cast<WindowHandle*>(handle);
    if (!h || size == 0 || h->position >= h->available)
        return 0;
    const uint64_t left = h->available - h->position;
    // The product could overflow, so it saturates and the bytes left decide.
    const uint64_t wanted = count > UINT64_MAX / size ? UINT64_MAX : uint64_t(size) * count;
    const size_t bytes = static_cast<size_t>(wanted < left ? wanted : left);
    ReadStream* inner = h->stream->inner;
    // Reading single bytes lets the window end inside an element: with 10 bytes left, size 4 and
    // count 3, 10 bytes are read, position reaches the end and 2 whole elements are reported.
    const size_t got = inner->read(buffer, 1, bytes, h->inner);
    h->position += got;
    return got / size;
}

int windowSeek(void* handle, int64_t offset, int origin)
{
    WindowHandle* h = static_cast<WindowHandle*>(handle);
    if (!h || origin < 0 || origin > 2)
        return -1;
    const int64_t base = origin == 0   ? 0
                         : origin == 1 ? static_cast<int64_t>(h->position)
                                       : static_cast<int64_t>(h->available);
    if ((offset < 0 && base < INT64_MIN - offset) || (offset > 0 && base > INT64_MAX - offset))
        return -1;
    const int64_t target = base + offset;
    const uint64_t start = h->stream->start;
    // A target past available is accepted, and reads there return 0; refused are negative targets
    // and those whose sum with start exceeds int64_t.
    if (target < 0 || static_cast<uint64_t>(target) > uint64_t(INT64_MAX) - start)
        return -1;
    ReadStream* inner = h->stream->inner;
    if (inner->seek(h->inner, static_cast<int64_t>(start + uint64_t(target)), 0) != 0)
        return -1;
    // Changed only after the inner seek succeeded, so a refused seek leaves position as it was.
    h->position = static_cast<uint64_t>(target);
    return 0;
}

int64_t windowTell(void* handle)
{
    const WindowHandle* h = static_cast<const WindowHandle*>(handle);
    return h ? static_cast<int64_t>(h->position) : 0;
}

void windowRewind(void* handle)
{
    WindowHandle* h = static_cast<WindowHandle*>(handle);
    if (h && h->stream->inner->seek(h->inner, static_cast<int64_t>(h->stream->start), 0) == 0)
        h->position = 0;
}

int windowEof(void* handle)
{
    const WindowHandle* h = static_cast<const WindowHandle*>(handle);
    if (!h)
        return -1;
    // True once the position reaches the end, whereas feof first needs a read that ran short.
    if (h->position >= h->available)
        return 1;
    return h->stream->inner->eof(h->inner) ? 1 : 0;
}

int windowError(void* handle)
{
    const WindowHandle* h = static_cast<const WindowHandle*>(handle);
    return h ? h->stream->inner->error(h->inner) : -1;
}

void windowFree(ReadStream* stream)
{
    WindowStream* w = reinterpret_cast<WindowStream*>(stream);
    w->inner->free(w->inner);
    delete w;
}

} // namespace

ReadStream* OpenFileReadStream(const char* path)
{
    if (!path)
        return nullptr;
    const size_t length = std::strlen(path);
    if (length > 510)
        return nullptr;
    FileStream* s = new (std::nothrow) FileStream;
    if (!s)
        return nullptr;
    s->ops = ReadStream{fileOpen, fileClose, fileRead, fileSeek, fileTell, fileRewind, fileEof, fileError, fileFree};
    std::memset(s->path, 0, sizeof s->path);
    std::memcpy(s->path, path, length);
    return &s->ops;
}

ReadStream* OpenWindowReadStream(ReadStream* inner, uint64_t offset, uint64_t length)
{
    if (!inner)
        return nullptr;
    WindowStream* w = new (std::nothrow) WindowStream;
    if (!w) {
        // Ownership of inner passes even when this call fails, so the caller must not free it
        // again.
        inner->free(inner);
        return nullptr;
    }
    w->ops = ReadStream{windowOpen,   windowClose, windowRead,  windowSeek, windowTell,
                        windowRewind, windowEof,   windowError, windowFree};
    w->inner = inner;
    w->start = offset;
    w->maxLength = length;
    return &w->ops;
}
