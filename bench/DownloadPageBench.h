#pragma once

#include <QSize>

// The download page over the goods benchmark set with 50 goods downloads waiting in the download
// manager: the medians of runs of building each tab up to its first grab() (the first one with the
// page itself), of all three together, and of a page change of each tab's list up to its grab().
// Prints one line; false when a tab's or a page change's figure is 100 ms or more.
namespace DownloadPageBench {
void MakeTasks();
bool Time(const QSize& size, int runs);
} // namespace DownloadPageBench
