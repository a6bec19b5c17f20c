#pragma once

#include <cstddef>

namespace platform {

// Gives a large buffer that is about to be filled its memory in one go, instead of one page fault
// at a time as each page is first written; the contents are unchanged. Worth it from about a
// megabyte on; a buffer the system cannot back so is left as it was.
void BackForFilling(void* data, size_t size);

} // namespace platform
