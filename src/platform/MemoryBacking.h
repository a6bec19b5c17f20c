#pragma once

#include <cstddef>

namespace platform {

// Gives a large buffer that is about to be filled its memory in one go (in huge pages where the
// system has them), instead of one page at a time as each is first written; the contents are
// unchanged. Worth it from about a megabyte on; a buffer the system cannot back so is left as it
// was.
void BackForFilling(void* data, size_t size);

} // namespace platform
