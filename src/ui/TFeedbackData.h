#pragma once

#include "app/TJsonObject.h"

#include <QString>

// The record a feedback submission sends as its "content" part.
class TFeedbackData : public TJsonObject
{
public:
    QByteArray ToJson() override;

    QString name;
    QString phone;
    int source = 5;
    QString string;
    QString qqnumber;
    QString mail;
    QString resolution;
    QString disksize;
    QString cptbrand;
    QString mac;
    int os = 0;
    QString version;
    QString other;
    QString osstring;
    QString type;
};
