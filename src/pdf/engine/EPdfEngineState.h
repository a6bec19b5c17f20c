#pragma once

// How opening a book ended.
enum class EPdfLoadState {
    Ready,
    NoSource,
    Empty,
    ReadFailed,
    Damaged,
    PasswordRequired,
    NoPages,
    TooManyPages,
    OutOfMemory,
    Stopped,
};

// How one render block or one page of text ended. Cancelled results are never reported.
enum class EPdfBlockState {
    Rendered,
    NotLoadable,
    Damaged,
    TimedOut,
    OutOfMemory,
    NoBuffer,
    Cancelled,
};
