#pragma once

#if defined(LIBPLAYER_BUILD)
#define PLAYER_EXPORT __attribute__((visibility("default")))
#else
#define PLAYER_EXPORT
#endif
