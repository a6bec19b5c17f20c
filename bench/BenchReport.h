#pragma once

#include <string>
#include <vector>

// What every benchmark reports: rows of one measure each, ours beside the anchor measured in the
// same run, with min/median/max, the failures counted, the goal and whether it was met. A row is
// invalid when it has a failed attempt, no value, or a value that is not a finite number; a bench
// exits non-zero when any row is invalid or misses its goal. Each row is also printed as one
// tab-separated line starting with "@row" that `make bench` gathers into one table.
namespace benchreport {

// The figures of one measure. A failed attempt is counted, never recorded as a value.
struct TSamples {
    std::vector<double> values;
    int failures = 0;

    // A value that is not finite, or negative (a time-out's -1), counts as a failure.
    void Add(double value);
    void Fail(int count = 1) { failures += count; }
};

struct TSummary {
    bool valid = false; // at least one value and no failure
    int count = 0;
    int failures = 0;
    double min = 0;
    double median = 0;
    double max = 0;
};

TSummary Summarize(const TSamples& samples);

// One goal on a row: on the ratio ours / anchor of the medians, or on our own median or maximum.
struct TGoal {
    enum EKind { RatioAtLeast, RatioAtMost, MedianAtMost, MedianAtLeast, MaxAtMost };
    EKind kind;
    double limit;
};

struct TRow {
    std::string measure;
    std::string unit;
    std::string anchorName; // empty: no anchor
    TSummary ours;
    TSummary anchor;
    bool hasAnchor = false;
    double ratio = 0; // ours / anchor medians, when both are valid
    std::vector<TGoal> goals;
    std::string problem; // why the row is invalid, empty when it is valid

    bool Valid() const { return problem.empty(); }
    // Valid and every goal met; a row without goals is met when it is valid.
    bool Met() const;
    std::string GoalText() const;
    std::string MetText() const;
};

class TReport
{
public:
    explicit TReport(std::string bench);

    // Ours against an anchor timed in the same run, in the same unit.
    TRow& Compare(const std::string& measure, const std::string& unit, const std::string& anchorName,
                  const TSamples& ours, const TSamples& anchor, std::vector<TGoal> goals = {});
    // Ours alone; anchorText says what it is compared with, when anything.
    TRow& Value(const std::string& measure, const std::string& unit, const TSamples& ours,
                std::vector<TGoal> goals = {}, const std::string& anchorText = std::string());
    // A measure that could not be taken at all.
    TRow& Invalid(const std::string& measure, const std::string& reason);

    const std::vector<TRow>& Rows() const { return m_rows; }
    // 0 when every row is valid and met, else 1.
    int ExitCode() const;
    // Prints every row readably and as an "@row" line to stdout.
    void Print() const;
    // Print, then ExitCode.
    int Finish() const;

private:
    std::string m_bench;
    std::vector<TRow> m_rows;
};

// "12.3" with the precision the size of the figure calls for.
std::string Figure(double value);

// The whole number after `name` on the command line (e.g. "--runs 5"), at least `least`; the
// fallback when the option is not given.
long long NumberOption(int argc, char** argv, const char* name, long long fallback, long long least = 1);

} // namespace benchreport
