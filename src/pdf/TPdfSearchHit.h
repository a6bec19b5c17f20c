#pragma once

#include <QString>

// One match of a text search.
struct TPdfSearchHit {
    QString text;
    int page = -1;
    int charIndex = -1;
    int charCount = -1;
};
