/*
 * Loads the engine library at run time and hands out its functions as one table, filled on first
 * use and constant afterwards. Either every function is resolved, or the table holds only an
 * mpv_create that answers null, so callers need to check just that one result before they use the
 * others.
 */
#include "libplayer/av/Mpv.h"

#include "libplayer/EngineLibrary.h"

#include <QDebug>

#include <dlfcn.h>

static_assert(MPV_CLIENT_API_VERSION >= MPV_MAKE_VERSION(2, 0) && MPV_CLIENT_API_VERSION < MPV_MAKE_VERSION(3, 0),
              "the engine library's name is that of client API 2");

namespace AV {
namespace {
constexpr const char* kLibrary = libplayer::kEngineLibrary;

mpv_handle* NoEngine()
{
    return nullptr;
}

TMpv Load()
{
    TMpv api;
    void* library = dlopen(kLibrary, libplayer::kEngineOpenFlags);
    if (!library) {
        qWarning().noquote() << "AV::Mpv" << kLibrary << "cannot be loaded:" << QString::fromLocal8Bit(dlerror());
        api.mpv_create = &NoEngine;
        return api;
    }
    bool complete = true;
#define TAVELO_MPV_RESOLVE(name)                                                                                       \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));                                            \
    if (!api.name) {                                                                                                   \
        qWarning() << "AV::Mpv" << kLibrary << "lacks" << #name;                                                       \
        complete = false;                                                                                              \
    }
    // Expands once per listed function, so one added to the list is both declared and resolved;
    // each missing name is logged before the load is given up.
    TAVELO_MPV_FUNCTIONS(TAVELO_MPV_RESOLVE)
#undef TAVELO_MPV_RESOLVE
    if (!complete) {
        // The library stays loaded: a half-resolved engine is never used, nothing is unmapped under it.
        api = TMpv();
        api.mpv_create = &NoEngine;
    }
    return api;
}
} // namespace

const TMpv& Mpv()
{
    // A static local is initialised once even when threads race, and a failed load is not tried
    // again.
    static const TMpv api = Load();
    return api;
}
} // namespace AV
