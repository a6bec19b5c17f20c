#pragma once

#include <string>

// Debugger output: one line to standard error, written in a single call so threads do not interleave.
namespace platform {
void DebugOutput(const std::string& text);
}
