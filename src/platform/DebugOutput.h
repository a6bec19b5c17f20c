#pragma once

#include <string>

// Debugger output: one line to standard error, written in pieces of at most PIPE_BUF bytes so
// threads do not interleave within them. Never blocks: the writes are non-blocking, and what
// standard error cannot take now is dropped.
namespace platform {
void DebugOutput(const std::string& text);
}
