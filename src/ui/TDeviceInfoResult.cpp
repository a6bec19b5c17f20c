/*
 * Reads the device query's JSON answer into plain fields, after the base class has parsed the
 * text.
 */
#include "ui/TDeviceInfoResult.h"

#include <QJsonValue>

bool TDeviceInfoResult::FromJson(const QByteArray& text)
{
    if (!TJsonObject::FromJson(text))
        return false;
    resultCode = m_jsonObject.value(QLatin1String("resultCode")).toString();
    resultMsg = m_jsonObject.value(QLatin1String("resultMsg")).toString();
    const QJsonValue data = m_jsonObject.value(QLatin1String("data"));
    // Without a "data" object the device fields keep their previous values. Inside it, a missing
    // "status" reads as 0, the same value as lost.
    if (data.isObject()) {
        const QJsonObject fields = data.toObject();
        brandCode = fields.value(QLatin1String("brandCode")).toString();
        brandName = fields.value(QLatin1String("brandName")).toString();
        modelName = fields.value(QLatin1String("modelName")).toString();
        sn = fields.value(QLatin1String("sn")).toString();
        status = fields.value(QLatin1String("status")).toInt();
    }
    return true;
}
