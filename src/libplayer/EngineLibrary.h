#pragma once

#include <dlfcn.h>

// The playback engine's library: libplayer opens it by this name and these flags with its first
// player, and never closes it. A host may open the same name beforehand (and keep it open), so
// that its first player finds the engine and its decoders already loaded.
namespace libplayer {
constexpr char kEngineLibrary[] = "libmpv.so.2";
constexpr int kEngineOpenFlags = RTLD_NOW | RTLD_LOCAL;
} // namespace libplayer
