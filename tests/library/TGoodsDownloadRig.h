#pragma once

#include "tests/library/TAccountRig.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

// The goods-download tests' stand-in: goods records in the catalogue, their download entries and
// the served files, and the pen's drive E as a temporary folder with its goods folder "Books".
class TGoodsDownloadRig
{
public:
    // Points drive E at the temporary folder; before the device link starts.
    bool Start();
    bool Reset();
    TAccountRig& Account() { return m_account; }
    const TAccountRig& Account() const { return m_account; }
    TFakeServices& Fake() { return m_account.Fake(); }
    QString Drive() const { return m_root.filePath(QStringLiteral("penE")); }
    QString Books() const { return Drive() + QStringLiteral("/Books"); }

    // A catalogue record for the goods (shop 12) and a download entry naming the file "f<goodsId>".
    bool AddGoods(const QString& goodsId, const QString& zavFileName, qint64 zavFileSize,
                  const QJsonObject& entry = QJsonObject(), const QString& zavCode = QString());
    // Serves "f<goodsId>" with these bytes, or size bytes of seed, with the file service's modes.
    bool Serve(const QString& goodsId, qint64 size, int seed, const QJsonObject& modes = QJsonObject());
    bool ServeBytes(const QString& goodsId, const QByteArray& bytes, const QJsonObject& modes = QJsonObject());
    static QString FileName(const QString& goodsId) { return QStringLiteral("f") + goodsId; }
    static void SetIni(const QString& key, const QVariant& value);
    static QByteArray Sha256(const QString& path);
    static QByteArray Sha256Of(const QByteArray& bytes);
    // The file's GET requests at the file service, oldest first.
    QJsonArray FileGets(const QString& goodsId) const;

private:
    bool Publish();

    QTemporaryDir m_root;
    TAccountRig m_account;
    QJsonArray m_goods;
    QJsonObject m_downloads;
};
