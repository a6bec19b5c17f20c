/*
 * Exports the library's functions as visible symbols when PDFLINKS_BUILD is defined.
 */
#pragma once

#if defined(PDFLINKS_BUILD)
#define PDFLINKS_EXPORT __attribute__((visibility("default")))
#else
#define PDFLINKS_EXPORT
#endif
