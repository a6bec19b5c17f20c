#pragma once

#include <QString>
#include <QStringList>

// One feedback report: the text, the pictures to attach and the sender's contact details.
struct TZAVFeedbackParam {
    QString content;
    QStringList files;
    QString name;
    QString phone;
    QString qqNumber;
    QString mail;
    QString type;
    QString other;
};
