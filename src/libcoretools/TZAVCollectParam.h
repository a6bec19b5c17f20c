#pragma once

#include <QString>

// One usage record; every value is the caller's text, sent unchanged.
struct TZAVCollectParam {
    QString type;
    QString publisherId;
    QString sysId;
    QString uuid;
    QString businessPoint;
    QString productionType;
    QString createAt;
    QString operateAt;
    QString operatorName;
    QString operatorRole;
    QString targetType;
    QString targetName;
    QString targetIsliCode;
    QString targetIsbn;
    QString eventType;
    QString eventName;
    QString eventDescription;
    QString nodeName;
    QString nodeIp;
    QString nodeDescription;
};
