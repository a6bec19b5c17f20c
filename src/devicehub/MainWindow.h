#pragma once

// devicehub's frame: the main thread's message loop in place of a hidden window, the IPC thread,
// and the orderly shut-down. Returns 1 when the loop cannot be set up, else 0.
namespace devicehub {
int RunMainWindow();
}
