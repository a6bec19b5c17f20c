/*
 * Walks a HID report descriptor item by item and works out how long its longest input and output
 * reports are. Global items change a running state, and each input or output item adds size times
 * count bits to the total of the report id in force at that point. At the end the largest total of
 * each kind becomes a byte length. A descriptor that breaks off or goes out of bounds ends the
 * walk early, with valid still false and both lengths 0.
 */
#include "platform/HidReportDescriptor.h"

#include <map>
#include <vector>

namespace platform {
namespace {

// The global items that size a report; push and pop save and restore them.
struct TGlobals {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

enum EMainTag : uint8_t { kInput = 0x8, kOutput = 0x9 };
enum EGlobalTag : uint8_t { kReportSize = 0x7, kReportId = 0x8, kReportCount = 0x9, kPush = 0xA, kPop = 0xB };
constexpr std::size_t kMaxPushDepth = 32;
constexpr uint64_t kMaxReportBits = 1u << 20;

uint32_t ItemData(const uint8_t* data, std::size_t size)
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return value;
}

std::size_t LongestReport(const std::map<uint32_t, uint64_t>& bitsById)
{
    uint64_t longest = 0;
    for (const auto& entry : bitsById)
        longest = entry.second > longest ? entry.second : longest;
    // Bits round up to whole bytes and one byte is added for the report id: 63 or 64 bits give 9,
    // 65 bits give 10.
    return longest == 0 ? 0 : static_cast<std::size_t>((longest + 7) / 8 + 1);
}

} // namespace

THidReportLengths ParseHidReportLengths(const uint8_t* descriptor, std::size_t length)
{
    THidReportLengths result;
    if (!descriptor && length > 0)
        return result;
    TGlobals globals;
    std::vector<TGlobals> stack;
    std::map<uint32_t, uint64_t> inputBits, outputBits;
    std::size_t pos = 0;
    while (pos < length) {
        const uint8_t prefix = descriptor[pos];
        if (prefix == 0xFE) { // long item: size, tag, data
            // The first test makes sure the size byte at pos + 1 can be read before the second one
            // uses it.
            if (pos + 2 >= length || pos + 3 + descriptor[pos + 1] > length)
                return result;
            pos += 3 + descriptor[pos + 1];
            continue;
        }
        // The two low bits give the data size, where 3 stands for 4 bytes. For example 0x75 0x08
        // has size 1, type 1 and tag 7, so it sets the report size to 8 bits.
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (pos + 1 + size > length)
            return result;
        const uint32_t value = ItemData(descriptor + pos + 1, size);
        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;
        pos += 1 + size;
        if (type == 0 && (tag == kInput || tag == kOutput)) {
            auto& bits = (tag == kInput ? inputBits : outputBits)[globals.reportId];
            // The product of two 32-bit values plus a total within the cap fits in 64 bits, so the
            // check below sees the true sum.
            bits += static_cast<uint64_t>(globals.reportSize) * globals.reportCount;
            if (bits > kMaxReportBits)
                return result;
        } else if (type == 1) {
            if (tag == kReportSize)
                globals.reportSize = value;
            else if (tag == kReportCount)
                globals.reportCount = value;
            else if (tag == kReportId) {
                globals.reportId = value;
                result.numbered = true;
            } else if (tag == kPush) {
                if (stack.size() >= kMaxPushDepth)
                    return result;
                stack.push_back(globals);
            } else if (tag == kPop) {
                if (stack.empty())
                    return result;
                globals = stack.back();
                stack.pop_back();
            }
        }
    }
    result.input = LongestReport(inputBits);
    result.output = LongestReport(outputBits);
    result.valid = true;
    return result;
}

} // namespace platform
