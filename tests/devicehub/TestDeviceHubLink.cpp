// Runs the end-to-end scenarios of devicehub_link.py against the real devicehub, one test each.
#include "tests/devicehub/PythonScenario.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DeviceHubLink : public testing::TestWithParam<const char*>
{
};

} // namespace

TEST_P(DeviceHubLink, Scenario)
{
    // The helper's -1 (environment variables unset, spawn failure, death by signal) and
    // kScenarioSkipped (77) both differ from 0, so a scenario that cannot run fails this test.
    EXPECT_EQ(RunPythonScenario("devicehub_link.py", GetParam()), 0);
}

// Scenario strings double as test names, so they must be unique and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EndToEnd, DeviceHubLink,
                         testing::Values("heartbeat", "init_uninit", "dead_client_pruned", "second_instance",
                                         "bad_requests", "unauthenticated_clients", "test_hooks", "signals_and_log",
                                         "port_taken"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
