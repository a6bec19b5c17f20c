#pragma once

#include <QMetaType>

namespace AV {

// The media states the players report (the values a media framework gives them).
enum MediaStatus {
    UnknownMediaStatus = 0,
    NoMedia = 1,
    LoadingMedia = 2,
    LoadedMedia = 3,
    StalledMedia = 4,
    BufferingMedia = 5,
    BufferedMedia = 6,
    EndOfMedia = 7,
    InvalidMedia = 8,
};

} // namespace AV

Q_DECLARE_METATYPE(AV::MediaStatus)
