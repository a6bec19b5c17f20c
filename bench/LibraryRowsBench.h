#pragma once

namespace benchreport {
class TReport;
}

// Over the library's real local list of 1,000 goods files on disk (and 1,000 cloud goods): the
// player's code query (QueryLocalGoodsInfo, goal: median under 1 ms) and the goods views' rows
// query (storage 7, types 3 and 3, goal: median under 16 ms), as rows of the report.
void RunRowsBench(benchreport::TReport& report);
