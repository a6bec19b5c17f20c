/*
 * Tests how benchmark samples become a verdict: samples are gathered, summed up as minimum, median
 * and maximum, held against goals, and turned into a row text and an exit status. A failed sample
 * makes its whole row invalid, and one invalid or missed row is enough to fail the bench. The last
 * two tests cover the printed line that carries a row to the table and the reading of number
 * options from the command line.
 */
#include "bench/BenchReport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using benchreport::TGoal;
using benchreport::TReport;
using benchreport::TSamples;

namespace {

TSamples Of(std::vector<double> values, int failures = 0)
{
    TSamples samples;
    for (double value : values)
        samples.Add(value);
    samples.Fail(failures);
    return samples;
}

} // namespace

// Five samples go in and only 5 and 7 are kept as values. The three others count as failures, and
// these make the summary invalid although two usable values remain.
TEST(BenchReport, TimeOutsAndNonNumbersAreFailuresNotValues)
{
    const TSamples samples = Of({5, -1, std::nan(""), std::numeric_limits<double>::infinity(), 7});
    EXPECT_EQ(samples.values, (std::vector<double>{5, 7}));
    EXPECT_EQ(samples.failures, 3);
    EXPECT_FALSE(benchreport::Summarize(samples).valid);
}

TEST(BenchReport, SummaryHasMinMedianMax)
{
    const auto odd = benchreport::Summarize(Of({9, 1, 5}));
    EXPECT_TRUE(odd.valid);
    EXPECT_EQ(odd.min, 1);
    EXPECT_EQ(odd.median, 5);
    EXPECT_EQ(odd.max, 9);
    // With an even count the median is the mean of the middle two: sorted, the values are 1, 2, 4,
    // 9, which gives (2 + 4) / 2 = 3.
    EXPECT_EQ(benchreport::Summarize(Of({4, 1, 2, 9})).median, 3);
    EXPECT_FALSE(benchreport::Summarize(Of({})).valid);
}

struct TCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    TSamples ours;
    TSamples anchor;
    std::vector<TGoal> goals;
    // The expected verdict text: "yes", "NO", "-" for a valid row without goals, or "INVALID".
    const char* met;
};

class BenchReportRows : public ::testing::TestWithParam<TCase>
{
};

TEST_P(BenchReportRows, RowVerdictAndExitStatus)
{
    const TCase& c = GetParam();
    TReport report("bench");
    const auto& row = report.Compare("measure", "ms", "anchor", c.ours, c.anchor, c.goals);
    EXPECT_EQ(row.MetText(), c.met) << row.problem;
    // A row without goals exits with 0 just like a met one. The std::string wrappers are needed
    // because == on two char pointers would compare addresses.
    EXPECT_EQ(report.ExitCode(), std::string(c.met) == "yes" || std::string(c.met) == "-" ? 0 : 1);
}

// By medians, "met" is 11 / 12 = 0.92 and "ratioMissed" is 14 / 12 = 1.17 against a limit of 1.
// "oneOfTwoGoalsMissed" passes its median goal with 2 but has a maximum of 30 against 10.
// "oursFailedOnce" would reach its goal by its values alone, yet the single failure decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, BenchReportRows,
    ::testing::Values(TCase{"met", Of({10, 11, 12}), Of({10, 12, 14}), {{TGoal::RatioAtMost, 1.0}}, "yes"},
                      TCase{"ratioMissed", Of({13, 14, 15}), Of({10, 12, 14}), {{TGoal::RatioAtMost, 1.0}}, "NO"},
                      TCase{"oneOfTwoGoalsMissed",
                            Of({1, 2, 30}),
                            Of({1, 1, 1}),
                            {{TGoal::MedianAtMost, 3}, {TGoal::MaxAtMost, 10}},
                            "NO"},
                      TCase{"throughputAtLeast", Of({900, 1000}), Of({800, 900}), {{TGoal::RatioAtLeast, 1.0}}, "yes"},
                      TCase{"noGoalValid", Of({1}), Of({1}), {}, "-"},
                      TCase{"oursFailedOnce", Of({10, 11}, 1), Of({10, 12}), {{TGoal::RatioAtMost, 2}}, "INVALID"},
                      TCase{"anchorTimedOut", Of({10}), Of({-1}), {}, "INVALID"},
                      TCase{"zeroAnchorRatioUndefined", Of({0}), Of({0}), {{TGoal::RatioAtLeast, 1}}, "INVALID"},
                      TCase{"noValues", Of({}), Of({3}), {}, "INVALID"}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

TEST(BenchReport, AnyInvalidOrMissedRowFailsTheBench)
{
    TReport report("bench");
    EXPECT_EQ(report.ExitCode(), 1) << "a bench without rows measured nothing";
    report.Value("fine", "ms", Of({1, 2}), {{TGoal::MedianAtMost, 5}});
    EXPECT_EQ(report.ExitCode(), 0);
    report.Invalid("pens", "a pen did not attach");
    EXPECT_EQ(report.ExitCode(), 1);
    EXPECT_EQ(report.Rows().back().MetText(), "INVALID");
}

TEST(BenchReport, EveryRowIsPrintedAsOneTabSeparatedLineForTheTable)
{
    TReport report("bench");
    report.Compare("download", "MiB/s", "curl", Of({900, 1100, 1000}), Of({500}), {{TGoal::RatioAtLeast, 1.0}});
    report.Invalid("pens", "a pen did not attach");
    // Capturing starts after both rows were added, so the lines looked for below have to come from
    // Finish.
    testing::internal::CaptureStdout();
    EXPECT_EQ(report.Finish(), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(
        out.find("@row\tbench\tdownload\tcurl 500 MiB/s [500-500]\t1000 MiB/s [900-1100]\t2.00\tratio >= 1.00\tyes\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("@row\tbench\tpens\t-\t-\t-\t-\tINVALID\n"), std::string::npos) << out;
}

TEST(BenchReport, NumberOptionTakesTheValueAfterItsName)
{
    // These are arrays and not literals because argv style parameters take pointers to writable
    // characters.
    char program[] = "bench", runs[] = "--runs", five[] = "5", zero[] = "0", bytes[] = "--bytes";
    char* given[] = {program, runs, five};
    char* tooSmall[] = {program, runs, zero};
    char* lastWithoutValue[] = {program, bytes, five, runs};
    EXPECT_EQ(benchreport::NumberOption(3, given, "--runs", 10), 5);
    // A given 0 is raised to 1. The next check has the name as the last argument with no value
    // after it, which gives the default of 10.
    EXPECT_EQ(benchreport::NumberOption(3, tooSmall, "--runs", 10), 1);
    EXPECT_EQ(benchreport::NumberOption(4, lastWithoutValue, "--runs", 10), 10);
    EXPECT_EQ(benchreport::NumberOption(4, lastWithoutValue, "--bytes", 7), 5);
}
