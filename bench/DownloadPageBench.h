#pragma once

#include <QSize>

// The download page over the goods benchmark set with 50 goods downloads waiting in the download
// manager: the median of runs of building the page up to the first grab() of each tab, and of a
// page change of each tab's list up to its grab(). Prints one line; false when a figure is 100 ms
// or more.
namespace DownloadPageBench {
void MakeTasks();
bool Time(const QSize& size, int runs);
} // namespace DownloadPageBench
