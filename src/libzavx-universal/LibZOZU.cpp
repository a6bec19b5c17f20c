// The exported C functions: each tests its handle first and catches everything, so no C++
// exception reaches the caller.
#include "libzavx-universal/LibZOZU.h"

#include "libzavx-universal/LibZOZUPrivate.h"
#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/ZAVRawCode.h"
#include "libzavx-universal/containers/ZAVFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

// Callers read these records by their binary layout, so a changed field must stop the build. The
// fields are 16 bytes of type, 512 of URL and 8 of size, 536 in all.
static_assert(sizeof(StreamInfo) == 536, "StreamInfo is 536 bytes");
static_assert(offsetof(StreamInfo, mediaUrl) == 16 && offsetof(StreamInfo, mediaSize) == 528, "StreamInfo has no gaps");
static_assert(sizeof(ZavHotAreaPoint) == 24, "ZavHotAreaPoint is six 32-bit values");

// The handle: one parser object.
struct LibZOZU {
    // Made together with the handle, so the functions below need to test only the handle, not d.
    std::unique_ptr<LibZOZUPrivate> d = std::make_unique<LibZOZUPrivate>();
};

namespace {

const size_t kCodeLength = 15;
// One buffer for all handles; each getErrorString call with a handle overwrites it.
char g_errorText[512];

// Runs the body and returns its result, or the given failure value after logging an exception.
// Result is deduced from that value, so functions without a result pass a dummy 0.
template <class Result, class Body> Result guarded(Result failure, Body body) noexcept
{
    try {
        return body();
    } catch (const std::exception& error) {
        ZAV_ERROR("exception: %s\n", error.what());
    } catch (...) {
        ZAV_ERROR("unknown exception\n");
    }
    return failure;
}

// Only the length of 15 is tested here, not the characters. A refusal also sets the last error, so
// the caller can ask for the reason.
bool isCode(const char* code)
{
    if (code && std::strlen(code) == kCodeLength)
        return true;
    zavSetLastError(ZAV_ERR_INVALID_CODE);
    return false;
}

int64_t signedSize(uint64_t size)
{
    // A size above the signed maximum is capped, since a plain cast would turn it negative.
    return static_cast<int64_t>(std::min<uint64_t>(size, std::numeric_limits<int64_t>::max()));
}

// Copies at most size bytes; a shorter text is followed by zero bytes, a longer one fills the
// field without a terminating zero.
void copyField(char* field, size_t size, const std::string& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Always zero-terminated, cut to fit.
void copyText(char* field, size_t size, const std::string& text)
{
    // One byte is kept back for the zero, so a 16-byte field holds at most 15 bytes of text. The
    // size must be at least 1.
    copyField(field, size - 1, text);
    field[size - 1] = '\0';
}

// Paths and points in one block, so one releaseMemery frees it all.
ZavHotAreaPath* hotAreaBlock(const HotAreaInfo& hotArea)
{
    size_t points = 0;
    for (const auto& path : hotArea.paths)
        points += path.size();
    const size_t pathBytes = hotArea.paths.size() * sizeof(ZavHotAreaPath);
    // The path array comes first and all points follow it: paths of 3 and 1 points need two path
    // records plus 4 * 24 = 96 bytes. At least one byte is requested, because malloc(0) may return
    // null, which would be taken for a failure.
    void* block = std::malloc(std::max<size_t>(1, pathBytes + points * sizeof(ZavHotAreaPoint)));
    if (!block)
        return nullptr;
    auto* paths = static_cast<ZavHotAreaPath*>(block);
    auto* point = reinterpret_cast<ZavHotAreaPoint*>(static_cast<char*>(block) + pathBytes);
    for (size_t i = 0; i < hotArea.paths.size(); ++i) {
        // Points into the same block, so it must not be freed by itself. For a path without points
        // the count is 0 and the pointer must not be read.
        paths[i].points = point;
        paths[i].pointCount = static_cast<int32_t>(hotArea.paths[i].size());
        for (const HotAreaPoint& p : hotArea.paths[i])
            *point++ = ZavHotAreaPoint{p.x1, p.y1, p.x2, p.y2, p.x3, p.y3};
    }
    return paths;
}

} // namespace

extern "C" {

LibZOZU* createZAVParser(void)
{
    // The result type is named because a bare nullptr would deduce its own type instead of the
    // handle's.
    return guarded<LibZOZU*>(nullptr, [] { return new LibZOZU; });
}

void setLog(LibZOZU* handle, const char* logPath)
{
    if (!handle)
        return;
    guarded(0, [&] {
        // The log setting takes no handle, so it is not tied to this parser.
        zavSetLogFile(logPath);
        return 0;
    });
}

void destroyeZAVParser(LibZOZU* handle)
{
    guarded(0, [&] {
        // Deleting null does nothing. Blocks handed out earlier are not freed with the parser, and
        // releaseMemery needs a handle, so release them first.
        delete handle;
        return 0;
    });
}

int32_t attachFile(LibZOZU* handle, const char* path)
{
    if (!handle || !path)
        return 0;
    return guarded(0, [&] { return handle->d->fileManager().addFile(path); });
}

int32_t attachFile_F(LibZOZU* handle, FILE* stream, int32_t fileType)
{
    if (!handle || !stream)
        return 0;
    return guarded(0, [&] { return handle->d->fileManager().addFile(stream, fileType); });
}

int32_t addPath(LibZOZU* handle, const char* folder)
{
    if (!handle || !folder)
        return 0;
    return guarded(0, [&] {
        if (!*folder) {
            ZAV_INFO("path is empty, skip addPath()\n");
            return 0;
        }
        if (!pathExists(folder)) {
            ZAV_INFO("path(%s) is not exists\n", folder);
            return 0;
        }
        // The folder exists at this point; the 1 returned next says that it was handed over, not
        // that files were found in it.
        handle->d->fileManager().addPath(folder);
        return 1;
    });
}

int32_t detachFile(LibZOZU* handle, const char* path)
{
    if (!handle || !path)
        return 0;
    return guarded(0, [&] { return handle->d->fileManager().removeFile(path); });
}

int32_t handleZAVCode(LibZOZU* handle, int32_t serviceCode, const char* code)
{
    if (!handle || !isCode(code))
        return 0;
    return guarded(0, [&] {
        ZAV_DEBUG("serviceCode: %d, zavCode=%s\n", serviceCode, code);
        // The same call as the UUID variant, with an empty media UUID.
        return handle->d->handleZAVCode(serviceCode, code, std::string()) ? 1 : 0;
    });
}

int32_t handleZAVCode_UUID(LibZOZU* handle, int32_t serviceCode, const char* code, const char* mediaUUID)
{
    if (!handle)
        return 0;
    if (!mediaUUID) {
        // A null UUID is reported with the same error as a bad code; callers without one use
        // handleZAVCode.
        zavSetLastError(ZAV_ERR_INVALID_CODE);
        return 0;
    }
    if (!isCode(code))
        return 0;
    return guarded(0, [&] { return handle->d->handleZAVCode(serviceCode, code, mediaUUID) ? 1 : 0; });
}

bool containHotArea(LibZOZU* handle)
{
    return handle && handle->d->containsHotArea();
}

bool getHotArea(LibZOZU* handle, ZavHotAreaInfo* out)
{
    if (!handle || !out || !handle->d->containsHotArea())
        return false;
    return guarded(false, [&] {
        StreamEntry image;
        handle->d->webServer().getHotAreaImageInfo(image);
        ZavHotAreaPath* paths = hotAreaBlock(handle->d->hotArea());
        // Tested before out is touched, so a failed allocation leaves the caller's structure
        // unchanged.
        if (!paths)
            return false;
        copyText(out->imageType, sizeof(out->imageType), image.mediaType);
        copyText(out->imageName, sizeof(out->imageName), image.url);
        out->imageSize = signedSize(image.size);
        // The caller now owns the block and frees it with one releaseMemery on this pointer.
        out->paths = paths;
        out->pathCount = static_cast<int32_t>(handle->d->hotArea().paths.size());
        return true;
    });
}

int32_t getZAVCodeType(LibZOZU* handle)
{
    // Without a handle the invalid-code error value stands in for the type.
    return handle ? handle->d->codeType() : ZAV_ERR_INVALID_CODE;
}

bool getMediaStreamInfos(LibZOZU* handle, StreamInfo** out, int32_t* count)
{
    if (!handle || !out || !count)
        return false;
    return guarded(false, [&] {
        std::vector<StreamEntry> entries;
        handle->d->webServer().getStreamInfos(entries);
        *count = static_cast<int32_t>(entries.size());
        // With no streams the answer is false with a count of 0, and out stays as it was. The
        // count is also set when the allocation below fails, so the return value must be tested
        // before the array is used.
        if (entries.empty())
            return false;
        auto* records = static_cast<StreamInfo*>(std::malloc(entries.size() * sizeof(StreamInfo)));
        if (!records)
            return false;
        for (size_t i = 0; i < entries.size(); ++i) {
            // A type of 16 bytes or a URL of 512 fills its field with no closing zero, so readers
            // must limit themselves to the field size.
            copyField(records[i].mediaType, sizeof(records[i].mediaType), entries[i].mediaType);
            copyField(records[i].mediaUrl, sizeof(records[i].mediaUrl), entries[i].url);
            records[i].mediaSize = signedSize(entries[i].size);
        }
        *out = records;
        // The array belongs to the caller, who frees it with releaseMemery.
        return true;
    });
}

int32_t quitGameMode(LibZOZU* handle)
{
    if (!handle)
        return 0;
    handle->d->fileManager().quitGameMode();
    return 1;
}

int32_t releaseMemery(LibZOZU* handle, void** p)
{
    if (!handle || !p)
        return 0;
    // Takes the address of the caller's pointer so that it can be set to null; a second call then
    // frees null, which does nothing, and still returns 1.
    std::free(*p);
    *p = nullptr;
    return 1;
}

int32_t getErrorCode(LibZOZU* handle)
{
    // The last error is not kept per handle; the handle is only tested, and -1 means it was null.
    return handle ? zavLastError() : -1;
}

const char* getErrorString(LibZOZU* handle)
{
    if (!handle)
        return "";
    // Texts are cut to 511 characters. The returned pointer must not be freed, and its content
    // lasts only until the next call.
    std::snprintf(g_errorText, sizeof(g_errorText), "%s", zavErrorText(zavLastError()));
    return g_errorText;
}

// Needs no parser. The array bound in the parameter is not enforced by the language, so the caller
// must supply 7 readable bytes. A null argument gives 0, just as a failed conversion does.
int32_t convertZAVCode(const unsigned char raw[7], char* dst, int32_t* codeType)
{
    if (!raw || !dst || !codeType)
        return 0;
    return convertRawZAVCode(raw, dst, *codeType) ? 1 : 0;
}

} // extern "C"
