#pragma once

#include <QtGlobal>

namespace libplayer {

// The first and last media byte (inclusive) of one block.
struct TFilePart {
    qint64 start = 0;
    qint64 end = 0;
};

} // namespace libplayer
