/*
 * Uses the raw system call, which needs no gettid wrapper from the C library.
 */
#include "platform/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
unsigned long CurrentThreadId()
{
    return static_cast<unsigned long>(syscall(SYS_gettid));
}
} // namespace platform
