#pragma once

#include <QJsonObject>
#include <QString>

// The goods of the pen road: one ".zav" of service 0 whose codes prefix/firstSuffix … (count codes)
// all carry the same clip file.
namespace TPenRoadGoods {

QJsonObject Description(const QString& clip, quint64 prefix, quint32 firstSuffix, int count);

} // namespace TPenRoadGoods
