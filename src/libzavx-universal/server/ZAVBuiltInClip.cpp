#include "libzavx-universal/server/ZAVBuiltInClip.h"

namespace {

constexpr uint64_t kBitRate = 128000;
constexpr uint64_t kSampleRate = 44100;
constexpr int kFrameCount = 203;

// A Layer III frame holds 1152 samples, 144 * bit rate / sample rate bytes; the fraction is
// carried by padding bytes, so frame i starts at the whole part of i times that length.
constexpr uint64_t frameStart(int frame)
{
    return uint64_t(frame) * 144 * kBitRate / kSampleRate;
}

static_assert(frameStart(kFrameCount) == kBuiltInClipLength, "203 frames fill the clip exactly");

struct Clip {
    uint8_t bytes[kBuiltInClipLength];
};

// Each frame is a header followed by zeros: zero side information (no main data, global gain
// 0) decodes as silence, so no encoder is needed.
constexpr Clip makeClip()
{
    Clip clip{};
    for (int frame = 0; frame < kFrameCount; ++frame) {
        const uint64_t start = frameStart(frame);
        const bool padded = frameStart(frame + 1) - start == 418;
        clip.bytes[start] = 0xFF;                     // sync
        clip.bytes[start + 1] = 0xFB;                 // MPEG-1, Layer III, no CRC
        clip.bytes[start + 2] = padded ? 0x92 : 0x90; // 128 kbit/s, 44.1 kHz, padding bit
        clip.bytes[start + 3] = 0x00;                 // stereo
    }
    return clip;
}

constexpr Clip kClip = makeClip();

} // namespace

const uint8_t* builtInClipData()
{
    return kClip.bytes;
}
