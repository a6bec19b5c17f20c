#include "platform/DebugOutput.h"

#include <unistd.h>

namespace platform {
void DebugOutput(const std::string& text)
{
    std::string line = text;
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    const char* data = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, data, left);
        if (n <= 0)
            return;
        data += n;
        left -= static_cast<size_t>(n);
    }
}
} // namespace platform
