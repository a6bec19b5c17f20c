#pragma once

#include <cstddef>

// Bounds that keep a hostile book from taking the machine; tests shrink them.
struct TPdfEngineLimits {
    size_t storeBytes = size_t(64) << 20;
    size_t bytesPerOperation = size_t(512) << 20;
    int blockMs = 10000;
    int textMs = 2000;
    int maxPages = 100000;
    int warningsPerDocument = 20;
};
