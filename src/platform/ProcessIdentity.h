#pragma once

namespace platform {

// True when the process with this id runs the same program file as the calling process and
// belongs to the same user: a process id read from a file is trusted only that far.
bool IsOwnProgram(unsigned long pid);

// Asks such a process to end (SIGTERM); false, sending nothing, when it is not one.
bool TerminateOwnProgram(unsigned long pid);

// True when the process runs with the rights of the administrator (effective user root), so an
// elevation is not needed.
bool RunsElevated();

} // namespace platform
