#pragma once

// The goods views' rows query (storage 7, types 3 and 3) over 1,000 local files and 1,000 cloud
// goods; prints its median, p90 and maximum. 0 when the median is under 16 ms.
int RunRowsBench();
