// A stand-in for libmediavault with every export of the binding, built once with all of them
// and once each without setLog and without handleZAVCode_UUID.
#include <cstdint>
#include <cstdio>
#include <string>

// C linkage keeps the names unmangled and default visibility exports them even where the build
// hides symbols, so each function can be looked up by its plain name.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

struct LibZOZU {
    int unused = 0;
};

namespace {
std::string g_logPath;
LibZOZU g_parser;
} // namespace

// Reads back the path last given to setLog. The pointer leads into g_logPath, so the next setLog
// may invalidate it.
STUB_EXPORT const char* stubLogPath()
{
    return g_logPath.c_str();
}

STUB_EXPORT LibZOZU* createZAVParser()
{
    // Each call returns the same static object, which is why destroying it does nothing and must
    // not free it.
    return &g_parser;
}
STUB_EXPORT void destroyeZAVParser(LibZOZU*) {}
#ifndef STUB_NO_SETLOG
STUB_EXPORT void setLog(LibZOZU*, const char* path)
{
    // A std::string must not be assigned a null pointer, so null is stored as an empty path.
    g_logPath = path ? path : "";
}
#endif
STUB_EXPORT int32_t addPath(LibZOZU*, const char*)
{
    return 1;
}
STUB_EXPORT int32_t attachFile(LibZOZU*, const char*)
{
    return 0;
}
STUB_EXPORT int32_t detachFile(LibZOZU*, const char*)
{
    return 1;
}
STUB_EXPORT int32_t handleZAVCode(LibZOZU*, int32_t, const char*)
{
    return 0;
}
#ifndef STUB_NO_UUID
STUB_EXPORT int32_t handleZAVCode_UUID(LibZOZU*, int32_t, const char*, const char*)
{
    return 0;
}
#endif
STUB_EXPORT bool getMediaStreamInfos(LibZOZU*, void**, int32_t* count)
{
    if (count)
        *count = 0;
    return false;
}
STUB_EXPORT int32_t getZAVCodeType(LibZOZU*)
{
    return 7;
}
STUB_EXPORT int32_t quitGameMode(LibZOZU*)
{
    return 1;
}
STUB_EXPORT int32_t releaseMemery(LibZOZU*, void**)
{
    return 1;
}
STUB_EXPORT int32_t getErrorCode(LibZOZU*)
{
    return 1234;
}
STUB_EXPORT const char* getErrorString(LibZOZU*)
{
    return "stub refuses";
}
