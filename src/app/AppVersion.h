#pragma once

// The program's version as it reports it; the application object and the About section show it.
constexpr const char* kTaveloVersion = "3.1.0.1941";
