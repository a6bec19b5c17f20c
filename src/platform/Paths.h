#pragma once

#include <cstddef>
#include <string>

// Where the program and the user's data live. Paths are UTF-8 with "/" separators.
namespace platform {

// The user's application-data folder: $APPDATA when set and non-empty, else the XDG data
// home ($XDG_DATA_HOME, default ~/.local/share). Empty when neither can be determined.
std::string AppDataDir();

// Full path of the running executable and its folder, from /proc/self/exe.
std::string ProgramPath();
std::string ProgramDir();

// Per-user private runtime folder (mode 0700), created on demand: $XDG_RUNTIME_DIR/tavelo,
// else "tavelo-runtime" under the application-data folder. Empty when it cannot be made
// or is not owned by the user with mode 0700.
std::string PrivateRuntimeDir();

// A private folder with a short path, "/tmp/tavelo-<uid>" (0700, owned by the user, not a link),
// for local sockets whose path in the runtime folder would pass MaxSocketPathLength(). Empty when
// it cannot be made or is not ours.
std::string ShortPrivateDir();
// The longest path a local socket can be bound to.
std::size_t MaxSocketPathLength();

// Creates a folder with all parents; true when it exists afterwards.
bool MakePath(const std::string& path, unsigned mode = 0755);

} // namespace platform
