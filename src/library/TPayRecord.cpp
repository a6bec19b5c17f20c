/*
 * Reads one record from JSON; missing or non-string fields become empty and fail IsValid.
 */
#include "library/TPayRecord.h"

void TPayRecord::ReadJson(const QJsonObject& item)
{
    goodsId = item.value(QLatin1String("goodsId")).toString();
    payTime = item.value(QLatin1String("payTime")).toString();
}
