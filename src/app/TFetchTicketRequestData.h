#pragma once

#include "app/TJsonObject.h"

#include <QString>

// Body of the ticket request: {"expTime":60000,"subject":…,"systemId":…}, the system
// identifier taken from the settings store. Members put into the held object earlier are
// sent as well.
class TFetchTicketRequestData : public TJsonObject
{
public:
    QByteArray ToJson() override;

    QString m_subject;
};
