#pragma once

#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QString>

// The shop's record of one goods, as the goods-information service sends it. A plain value that
// crosses threads inside queued signals.
struct TZavGoodsInfo {
    QString goodsId;
    QString name;
    QString cover;
    int zavType = 0; // 1 ".zav", 2 ".zozu", 0 not set
    QString zavCode;
    double price = 0;
    int versionCode = 0;
    QString versionInfo;
    QString author;
    QString zavFileName;
    qint64 zavFileSize = 0;
    QString shopId;
    QString shopName;
    QString publicationName;
    QString publisher;
    QMap<QString, double> prices; // brand id to price; "ALL" stands for every brand

    // One element of a goods-information reply's "data" array; false (out untouched) when its
    // "id" is not a number of at least 1.
    static bool FromReplyItem(const QJsonObject& item, TZavGoodsInfo* out);

    bool IsValid() const;
    bool HasGoodsId() const { return !goodsId.isEmpty(); }
    bool GetPrice(const QString& brandId, double* price) const;
    QString GetFileBaseName() const;
    QJsonObject ToJson() const;

    bool operator==(const TZavGoodsInfo& other) const;
    bool operator!=(const TZavGoodsInfo& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(TZavGoodsInfo)
