#pragma once

#include <QString>

// First and last code of a code range, as decimal texts.
struct TZavCodeRange {
    QString start;
    QString end;
};
