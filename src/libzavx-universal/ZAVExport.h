#pragma once

// Symbols of libmediavault's C interface are the only ones the library exports.
#if defined(MEDIAVAULT_BUILD)
#define ZAV_EXPORT __attribute__((visibility("default")))
#else
#define ZAV_EXPORT
#endif
