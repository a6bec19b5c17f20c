#pragma once

// Marks the library's two C functions; every other symbol stays hidden.
#if defined(LIBPLAYER_BUILD)
#define PLAYER_EXPORT __attribute__((visibility("default")))
#else
#define PLAYER_EXPORT
#endif
