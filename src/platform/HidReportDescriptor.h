#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// What a HID report descriptor says about report sizes, counted the way HID capabilities count
// them: the byte length of the longest input and output report with the report-id byte in front
// (that byte is there, as 0, also when the device numbers no reports). 0 when there is no report
// of that kind.
struct THidReportLengths {
    std::size_t input = 0;
    std::size_t output = 0;
    bool numbered = false; // the descriptor declares report ids
    bool valid = false;    // false for a truncated or malformed descriptor
};

THidReportLengths ParseHidReportLengths(const uint8_t* descriptor, std::size_t length);

} // namespace platform
