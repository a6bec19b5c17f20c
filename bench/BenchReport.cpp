/*
 * Collects benchmark samples, condenses them into rows and decides whether the run passed. Samples
 * go through Summarize into a row, which TReport stores with its goals and, if something went
 * wrong, a problem text. That text is the single mark of an invalid row: Valid, Met, the printed
 * verdict and the exit code all follow from it. Finish comes last, after the rows have been added.
 */
#include "bench/BenchReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace benchreport {

void TSamples::Add(double value)
{
    // Zero is accepted as a value; NaN, infinity and -1 only raise the failure count.
    if (std::isfinite(value) && value >= 0)
        values.push_back(value);
    else
        ++failures;
}

TSummary Summarize(const TSamples& samples)
{
    TSummary summary;
    summary.failures = samples.failures;
    // Sorting works on a copy, so the caller's samples keep their order.
    std::vector<double> values = samples.values;
    summary.count = static_cast<int>(values.size());
    // Without values the figures stay 0 and valid stays false.
    if (values.empty())
        return summary;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    summary.min = values.front();
    summary.max = values.back();
    // An even count averages the two middle values: 1, 2, 4, 10 gives (2 + 4) / 2 = 3, while 1, 2,
    // 4 gives 2.
    summary.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    summary.valid = samples.failures == 0;
    return summary;
}

namespace {

std::string Problem(const char* side, const TSummary& summary)
{
    // Checked first, so a side whose attempts all failed reads "no result". One failure beside
    // nine values reads "1 of 10 attempts failed".
    if (summary.count == 0)
        return std::string(side) + ": no result";
    if (summary.failures > 0)
        return std::string(side) + ": " + std::to_string(summary.failures) + " of "
               + std::to_string(summary.failures + summary.count) + " attempts failed";
    return std::string();
}

std::string Spread(const TSummary& summary, const std::string& unit)
{
    if (summary.count == 0)
        return "-";
    return Figure(summary.median) + " " + unit + " [" + Figure(summary.min) + "-" + Figure(summary.max) + "]";
}

// Checks the figures alone; Met rules out invalid rows before calling it. A ratio goal on a row
// without an anchor is never met.
bool GoalMet(const TRow& row, const TGoal& goal)
{
    switch (goal.kind) {
    case TGoal::RatioAtLeast:
        return row.hasAnchor && row.ratio >= goal.limit;
    case TGoal::RatioAtMost:
        return row.hasAnchor && row.ratio <= goal.limit;
    case TGoal::MedianAtMost:
        return row.ours.median <= goal.limit;
    case TGoal::MedianAtLeast:
        return row.ours.median >= goal.limit;
    case TGoal::MaxAtMost:
        return row.ours.max <= goal.limit;
    }
    return false;
}

} // namespace

long long NumberOption(int argc, char** argv, const char* name, long long fallback, long long least)
{
    // The bound leaves room for a value, so a name that comes last on the line is ignored. The
    // first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        // atoll turns text that is no number into 0, which is then raised to least: "--runs abc"
        // with a least of 1 gives 1. The fallback is returned without that limit.
        if (std::strcmp(argv[i], name) == 0)
            return std::max(least, std::atoll(argv[i + 1]));
    }
    return fallback;
}

std::string Figure(double value)
{
    char text[32];
    const double size = std::fabs(value);
    // Keeps about three significant digits: 123.4 becomes "123", 12.34 "12.3", 1.234 "1.23" and
    // 0.1234 "0.123". The choice is made before rounding, so 9.999 prints as "10.00".
    std::snprintf(text, sizeof text, size >= 100 ? "%.0f" : size >= 10 ? "%.1f" : size >= 1 ? "%.2f" : "%.3f", value);
    return text;
}

bool TRow::Met() const
{
    return Valid()
           && std::all_of(goals.begin(), goals.end(), [this](const TGoal& goal) { return GoalMet(*this, goal); });
}

std::string TRow::GoalText() const
{
    std::string text;
    for (const TGoal& goal : goals) {
        if (!text.empty())
            text += ", ";
        switch (goal.kind) {
        case TGoal::RatioAtLeast:
            text += "ratio >= " + Figure(goal.limit);
            break;
        case TGoal::RatioAtMost:
            text += "ratio <= " + Figure(goal.limit);
            break;
        case TGoal::MedianAtMost:
            text += "median <= " + Figure(goal.limit) + " " + unit;
            break;
        case TGoal::MedianAtLeast:
            text += "median >= " + Figure(goal.limit) + " " + unit;
            break;
        case TGoal::MaxAtMost:
            text += "max <= " + Figure(goal.limit) + " " + unit;
            break;
        }
    }
    return text.empty() ? "-" : text;
}

std::string TRow::MetText() const
{
    // Validity comes before goals, so a failed measurement without goals shows INVALID and not a
    // dash.
    if (!Valid())
        return "INVALID";
    if (goals.empty())
        return "-";
    return Met() ? "yes" : "NO";
}

TReport::TReport(std::string bench) : m_bench(std::move(bench)) {}

TRow& TReport::Compare(const std::string& measure, const std::string& unit, const std::string& anchorName,
                       const TSamples& ours, const TSamples& anchor, std::vector<TGoal> goals)
{
    // The row is already stored when Value returns; the rest is filled in through the reference.
    TRow& row = Value(measure, unit, ours, std::move(goals), anchorName);
    row.hasAnchor = true;
    row.anchor = Summarize(anchor);
    // Only the first problem is kept, so trouble on our side hides trouble with the anchor.
    if (row.problem.empty())
        row.problem = Problem(anchorName.c_str(), row.anchor);
    if (row.problem.empty()) {
        row.ratio = row.ours.median / row.anchor.median;
        // An anchor median of 0 gives infinity, or NaN when ours is 0 too, and neither can be held
        // against a goal.
        if (!std::isfinite(row.ratio))
            row.problem = "ratio undefined (" + anchorName + " median " + Figure(row.anchor.median) + ")";
    }
    return row;
}

// anchorText is only printed; hasAnchor stays false and no ratio is formed. The returned reference
// holds until the next row is added, which may move the vector's storage.
TRow& TReport::Value(const std::string& measure, const std::string& unit, const TSamples& ours,
                     std::vector<TGoal> goals, const std::string& anchorText)
{
    TRow row;
    row.measure = measure;
    row.unit = unit;
    row.anchorName = anchorText;
    row.goals = std::move(goals);
    row.ours = Summarize(ours);
    row.problem = Problem("ours", row.ours);
    m_rows.push_back(std::move(row));
    return m_rows.back();
}

TRow& TReport::Invalid(const std::string& measure, const std::string& reason)
{
    TRow row;
    row.measure = measure;
    // An empty reason needs a substitute, since an empty problem would make the row valid.
    row.problem = reason.empty() ? std::string("not measured") : reason;
    m_rows.push_back(std::move(row));
    return m_rows.back();
}

int TReport::ExitCode() const
{
    // all_of is true for an empty list, so the second test makes a report without rows fail.
    return std::all_of(m_rows.begin(), m_rows.end(), [](const TRow& row) { return row.Met(); }) && !m_rows.empty() ? 0
                                                                                                                   : 1;
}

void TReport::Print() const
{
    for (const TRow& row : m_rows) {
        const std::string ours = Spread(row.ours, row.unit);
        const std::string anchor = row.hasAnchor ? row.anchorName + " " + Spread(row.anchor, row.unit)
                                                 : (row.anchorName.empty() ? "-" : row.anchorName);
        // A dash keeps the initial 0 of an invalid row from passing for a measured ratio.
        const std::string ratio = row.hasAnchor && row.Valid() ? Figure(row.ratio) : "-";
        std::printf("%s: %s\n  ours %s (n=%d, failed %d)   anchor %s   ratio %s   goal %s   %s%s%s\n", m_bench.c_str(),
                    row.measure.c_str(), ours.c_str(), row.ours.count, row.ours.failures, anchor.c_str(), ratio.c_str(),
                    row.GoalText().c_str(), row.MetText().c_str(), row.Valid() ? "" : ": ", row.problem.c_str());
        // Seven tab-separated fields follow the marker: bench, measure, anchor, ours, ratio, goal
        // and verdict. The reason for an invalid row appears only in the readable text above.
        std::printf("@row\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", m_bench.c_str(), row.measure.c_str(), anchor.c_str(),
                    ours.c_str(), ratio.c_str(), row.GoalText().c_str(), row.MetText().c_str());
    }
    // A bench without rows still gets its line in the gathered table.
    if (m_rows.empty())
        std::printf("@row\t%s\t(no result)\t-\t-\t-\t-\tINVALID\n", m_bench.c_str());
    std::fflush(stdout);
}

int TReport::Finish() const
{
    Print();
    return ExitCode();
}

} // namespace benchreport
