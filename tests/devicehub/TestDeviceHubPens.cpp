// Runs the end-to-end scenarios of devicehub_pens.py (the real devicehub, test drive folders, the
// pen stand-in and a pyzmq client), one test each.
#include "tests/devicehub/PythonScenario.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DeviceHubPens : public testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(DeviceHubPens, Scenario)
{
    const int result = RunPythonScenario("devicehub_pens.py", GetParam());
    if (result == kScenarioSkipped)
        GTEST_SKIP() << "the scenario printed why (root and loop devices are needed)";
    EXPECT_EQ(result, 0);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, DeviceHubPens,
                         testing::Values("arrival_and_removal", "status_and_code", "requests", "dongle_pen",
                                         "quiet_dongle_at_start", "dead_dongle_pen", "eject_loop_drive",
                                         "hid_pen_replugged", "dongle_pen_replugged", "dongle_gone_unannounced",
                                         "pen_without_transport"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
