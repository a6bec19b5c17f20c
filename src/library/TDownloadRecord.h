#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

// One goods the account downloaded before; the shop id may be empty.
struct TDownloadRecord {
    QString goodsId;
    QString shopId;
    QString downloadTime;

    void ReadJson(const QJsonObject& item);
    bool IsValid() const { return !goodsId.isEmpty() && !downloadTime.isEmpty(); }
    QDateTime DownloadDateTime() const { return QDateTime::fromString(downloadTime, Qt::ISODate); }
};

Q_DECLARE_METATYPE(QList<TDownloadRecord>)
