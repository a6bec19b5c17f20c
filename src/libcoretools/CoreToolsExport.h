/*
 * Gives marked symbols default visibility when LIBCORETOOLS_BUILD is defined; otherwise the macro
 * is empty.
 */
#pragma once

#if defined(LIBCORETOOLS_BUILD)
#define CORETOOLS_EXPORT __attribute__((visibility("default")))
#else
#define CORETOOLS_EXPORT
#endif
