#pragma once

#include <cstddef>
#include <cstdint>

// The built-in clip: about 5.3 s of silent MPEG-1 Layer III audio (128 kbit/s, 44.1 kHz,
// stereo), made by the compiler and served from memory.
constexpr size_t kBuiltInClipLength = 84845;

const uint8_t* builtInClipData();
