#pragma once

#include <chrono>

namespace devicehub {

// Lets a line that may repeat without end (a refused message, say) into the log once per period
// at most, and counts the ones held back, so a flood costs one line a second.
class TLogThrottle
{
public:
    using TClock = std::chrono::steady_clock;

    explicit TLogThrottle(std::chrono::milliseconds period = std::chrono::milliseconds(1000)) : m_period(period) {}

    // True when the line is to be written now; *heldBack then gets the number of lines held back
    // since the last one written.
    bool Admit(TClock::time_point now, unsigned* heldBack);

private:
    const std::chrono::milliseconds m_period;
    bool m_written = false;
    TClock::time_point m_last;
    unsigned m_heldBack = 0;
};

} // namespace devicehub
