/*
 * Copies three texts from the parsed answer; a missing or non-string value becomes an empty
 * string.
 */
#include "ui/TDeviceResult.h"

bool TDeviceResult::FromJson(const QByteArray& text)
{
    if (!TJsonObject::FromJson(text))
        return false;
    data = m_jsonObject.value(QLatin1String("data")).toString();
    resultCode = m_jsonObject.value(QLatin1String("resultCode")).toString();
    resultMsg = m_jsonObject.value(QLatin1String("resultMsg")).toString();
    return true;
}
