#pragma once

#include <QMetaType>

// Result of a feedback report's check; -1 after the library's release.
enum class EZAVFeedbackStatus : int {
    Unavailable = -1,
    Accepted = 0,
    EmptyContent = 1,
    FileMissing = 2,
    NotAPicture = 3,
    FileTooLarge = 4,
};
Q_DECLARE_METATYPE(EZAVFeedbackStatus)
