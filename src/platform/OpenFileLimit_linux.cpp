/*
 * Reads the soft descriptor limit, turning an unlimited, unreadable or oversized value into the
 * largest size_t so callers can simply compare.
 */
#include "platform/OpenFileLimit.h"

#include <limits>
#include <sys/resource.h>

namespace platform {

size_t OpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur > std::numeric_limits<size_t>::max())
        return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(limit.rlim_cur);
}

} // namespace platform
