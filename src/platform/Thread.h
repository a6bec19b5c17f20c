#pragma once

// The kernel's id of the calling thread, as log lines show it.
namespace platform {
unsigned long CurrentThreadId();
}
