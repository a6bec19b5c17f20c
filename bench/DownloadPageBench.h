#pragma once

#include <QSize>

// The download page over the goods benchmark set with 50 goods downloads waiting in the download
// manager: the medians of runs of building each tab up to its first grab() (the first one with the
// page itself), of all three together, and of a page change of each tab's list up to its grab().
// Adds its rows to the report (goal: each under 100 ms median).
namespace benchreport {
class TReport;
}
namespace DownloadPageBench {
void MakeTasks();
void Time(benchreport::TReport& report, const QSize& size, int runs);
} // namespace DownloadPageBench
