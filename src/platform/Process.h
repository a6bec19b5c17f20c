#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// The ids of the calling process and of its session, as log lines show them.
unsigned long CurrentProcessId();
unsigned long CurrentSessionId();

// True while a process with this id runs; a zombie (ended, not yet reaped) counts as gone.
bool IsProcessAlive(unsigned long pid);

// Starts a program in a session of its own, detached from ours (no terminal, not ended with us);
// the caller keeps no handle: the finished child is reaped in the background. args[0] is the
// program's name as it sees it. The child inherits the environment. Returns the pid, or -1 with errno.
pid_t SpawnDetached(const std::string& path, const std::vector<std::string>& args);

} // namespace platform
