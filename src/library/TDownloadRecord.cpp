/*
 * Fills a record from one JSON object; a missing or non-string value becomes an empty string.
 */
#include "library/TDownloadRecord.h"

void TDownloadRecord::ReadJson(const QJsonObject& item)
{
    goodsId = item.value(QLatin1String("goodsId")).toString();
    shopId = item.value(QLatin1String("shopId")).toString();
    downloadTime = item.value(QLatin1String("downloadTime")).toString();
}
