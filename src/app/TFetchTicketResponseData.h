#pragma once

#include "app/TJsonObject.h"

#include <QString>

// Reply of the ticket service. A member that is missing or not a JSON string reads as empty.
class TFetchTicketResponseData : public TJsonObject
{
public:
    // On false the fields keep their values.
    bool FromJson(const QByteArray& text) override;

    QString m_resultCode;
    QString m_data;
    QString m_resultMsg;
};
