#include "tests/library/TGoodsDownloadRig.h"

#include "app/TCommonApp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>

bool TGoodsDownloadRig::Start()
{
    if (!m_root.isValid())
        return false;
    // Maps the drive letter to the folder, in the form "E=<path>".
    qputenv("TAVELO_TEST_DRIVES", QByteArray("E=") + QFile::encodeName(Drive()));
    return QDir().mkpath(Books()) && m_account.Start();
}

bool TGoodsDownloadRig::Reset()
{
    m_goods = QJsonArray();
    m_downloads = QJsonObject();
    // The account reset comes first, since it clears the server; the empty tables are published
    // afterwards.
    return m_account.Reset() && Publish();
}

bool TGoodsDownloadRig::Publish()
{
    return Fake().SetGoods(m_goods) && Fake().SetDownloads(m_downloads);
}

bool TGoodsDownloadRig::AddGoods(const QString& goodsId, const QString& zavFileName, qint64 zavFileSize,
                                 const QJsonObject& entry, const QString& zavCode)
{
    // The id is sent as a number, so goodsId must be decimal: text that does not parse becomes 0.
    // The size goes out as a string.
    m_goods.append(QJsonObject{{L("id"), QJsonValue(goodsId.toLongLong())},
                               {L("name"), QString(L("Goods ") + goodsId)},
                               // The shop's form: the container kind's name, as the file name ends.
                               {L("zavType"), zavFileName.endsWith(L(".zozu")) ? L("zozu") : L("zav")},
                               {L("zavCode"), zavCode},
                               {L("shopId"), L("12")},
                               {L("zavFileName"), zavFileName},
                               {L("zavFileSize"), QString::number(zavFileSize)}});
    QJsonObject download = entry;
    // An entry that names its own file keeps it; otherwise goods "7" get "f7", the name Serve()
    // uses.
    if (!download.contains(L("file")))
        download.insert(L("file"), FileName(goodsId));
    // Adding the same goods twice replaces the download entry but appends a second catalogue
    // record.
    m_downloads.insert(goodsId, download);
    return Publish();
}

bool TGoodsDownloadRig::Serve(const QString& goodsId, qint64 size, int seed, const QJsonObject& modes)
{
    return Fake().AddFile(
        {{L("name"), FileName(goodsId)}, {L("size"), QJsonValue(size)}, {L("seed"), seed}, {L("modes"), modes}});
}

bool TGoodsDownloadRig::ServeBytes(const QString& goodsId, const QByteArray& bytes, const QJsonObject& modes)
{
    return Fake().AddFile({{L("name"), FileName(goodsId)},
                           {L("bodyBase64"), QString::fromLatin1(bytes.toBase64())},
                           {L("modes"), modes}});
}

void TGoodsDownloadRig::SetIni(const QString& key, const QVariant& value)
{
    QSettings settings(TCommonApp::Instance()->GetAppIniFile(), QSettings::IniFormat);
    settings.setValue(key, value);
    // Writes the value to disk at once, so other readers of the ini file, including another
    // process, can see it.
    settings.sync();
}

QByteArray TGoodsDownloadRig::Sha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes from the device in pieces, so a large file is not loaded whole. An unreadable file
    // has already returned an empty array.
    hash.addData(&file);
    return hash.result().toHex();
}

QByteArray TGoodsDownloadRig::Sha256Of(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QJsonArray TGoodsDownloadRig::FileGets(const QString& goodsId) const
{
    QJsonArray gets;
    for (const QJsonValue& record : m_account.Requests(L("/files/") + FileName(goodsId))) {
        // Requests with other methods, such as HEAD, are not counted as downloads.
        if (record.toObject().value(L("method")).toString() == L("GET"))
            gets.append(record);
    }
    return gets;
}
