#pragma once

#include <string>

namespace platform {

// The first executable file of that name in the folders of PATH (empty PATH entries and relative
// folders are skipped); empty when there is none.
std::string FindOnPath(const std::string& name);

// Hands one URL (a web address or a "file://" folder URL) to the desktop's opener, "xdg-open",
// as its single argument: no shell, no options. Returns at once; false when no opener was found
// or it could not be started.
bool OpenWithDesktop(const std::string& url);

} // namespace platform
