/*
 * Builds the JSON description of a goods file in which a run of consecutive codes shares one clip.
 */
#include "tests/player/TPenRoadGoods.h"

#include <QJsonArray>

namespace TPenRoadGoods {

// For firstSuffix 200 and count 3 the media carry suffixes 200, 201 and 202, and suffix_max
// becomes 203. The prefix goes in as a double because QJsonValue has no constructor for quint64;
// whole numbers stay exact up to 2^53.
QJsonObject Description(const QString& clip, quint64 prefix, quint32 firstSuffix, int count)
{
    QJsonArray media;
    for (int i = 0; i < count; ++i)
        media.append(QJsonObject{{QStringLiteral("suffix"), int(firstSuffix) + i},
                                 {QStringLiteral("data"), QJsonObject{{QStringLiteral("file"), clip}}}});
    // The page code (suffix 100 of the range) is left out.
    return QJsonObject{{QStringLiteral("prefix"), double(prefix)},
                       {QStringLiteral("service_code"), QStringLiteral("000000")},
                       {QStringLiteral("suffix_length"), 5},
                       {QStringLiteral("index_item_type"), 1},
                       {QStringLiteral("suffix_min"), 100},
                       {QStringLiteral("suffix_max"), int(firstSuffix) + count},
                       {QStringLiteral("guid"), QStringLiteral("a1a2a3a4a5a6a7a8a9aaabacadaeafb0")},
                       {QStringLiteral("media"), media}};
}

} // namespace TPenRoadGoods
