#pragma once

// Media category bits of a format name (64 is not used).
enum class EMediaCategory : int {
    Unknown = 0,
    Video = 1,
    Audio = 2,
    Image = 4,
    Epub = 8,
    Pdf = 16,
    Document = 32,
    Flash = 128
};
