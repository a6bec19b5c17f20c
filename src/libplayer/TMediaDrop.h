#pragma once

#include <QString>

class QMimeData;

namespace libplayer {

// The test a dropped media passes before it is played.
class TMediaDrop
{
public:
    // True when data carries exactly one URL, a local existing file whose suffix is one of the
    // "|"-separated suffixes (ignoring case); path and name then receive its path and file name.
    static bool Accept(const QMimeData* data, const QString& suffixes, QString* path, QString* name);
};

} // namespace libplayer
