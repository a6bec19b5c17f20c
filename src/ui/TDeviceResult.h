#pragma once

#include "app/TJsonObject.h"

#include <QString>

// The answer of the pen's bind queries: "data" as a text, resultCode and resultMsg.
class TDeviceResult : public TJsonObject
{
public:
    bool FromJson(const QByteArray& text) override;

    QString data;
    QString resultCode;
    QString resultMsg;
};
