#pragma once

#include "app/TJsonObject.h"

#include <QString>

// The answer of the device query: the pen's brand, model, serial number and status (0: lost).
class TDeviceInfoResult : public TJsonObject
{
public:
    bool FromJson(const QByteArray& text) override;

    QString resultCode;
    QString resultMsg;
    QString brandCode;
    QString brandName;
    QString modelName;
    QString sn;
    int status = 0;
};
