#pragma once

#include <cstddef>

namespace platform {

// How many descriptors the process may hold open at once (the soft limit); a large number
// when there is no limit.
size_t OpenFileLimit();

} // namespace platform
