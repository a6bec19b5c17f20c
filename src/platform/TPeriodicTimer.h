#pragma once

namespace platform {

// A running periodic timer made by TClock::StartPeriodic. Destroying it stops the ticks; when the
// destructor returns no tick runs any more.
class TPeriodicTimer
{
public:
    virtual ~TPeriodicTimer() = default;
};

} // namespace platform
