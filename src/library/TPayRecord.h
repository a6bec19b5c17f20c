#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

// One goods the account paid for, as the pay-record service lists it; the time stays the
// server's text.
struct TPayRecord {
    QString goodsId;
    QString payTime;

    void ReadJson(const QJsonObject& item);
    bool IsValid() const { return !goodsId.isEmpty() && !payTime.isEmpty(); }
    QDateTime PayDateTime() const { return QDateTime::fromString(payTime, Qt::ISODate); }
};

Q_DECLARE_METATYPE(QList<TPayRecord>)
