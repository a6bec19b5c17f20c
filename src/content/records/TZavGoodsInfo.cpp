/*
 * Reads a shop's goods record from a JSON reply item, judges whether it is complete enough to use,
 * and answers price and file name questions from it. FromReplyItem insists only on a usable id and
 * lets other fields fall back to empty or 0, so IsValid is the separate test for a full record.
 * Prices are kept by brand id, with "ALL" as the fallback in GetPrice.
 */
#include "content/records/TZavGoodsInfo.h"

#include "platform/qt/JsonNumber.h"

#include <QJsonArray>
#include <QJsonValue>
#include <limits>

namespace {

// Case does not matter, so "ZAV" gives 1. Any other text gives 0, which IsValid later refuses.
int ZavTypeOf(const QString& text)
{
    if (text.compare(QLatin1String("zav"), Qt::CaseInsensitive) == 0)
        return 1;
    if (text.compare(QLatin1String("zozu"), Qt::CaseInsensitive) == 0)
        return 2;
    return 0;
}

QString Text(const QJsonObject& item, const char* key)
{
    // A missing key or a value that is not a JSON string gives an empty text.
    return item.value(QLatin1String(key)).toString();
}

QMap<QString, double> PricesOf(const QJsonArray& array)
{
    QMap<QString, double> prices;
    for (const QJsonValue& element : array) {
        const QJsonObject entry = element.toObject();
        // When a brand id is repeated, the later price replaces the earlier one.
        prices.insert(Text(entry, "brandId"), entry.value(QLatin1String("price")).toDouble());
    }
    return prices;
}

} // namespace

bool TZavGoodsInfo::FromReplyItem(const QJsonObject& item, TZavGoodsInfo* out)
{
    qint64 id = 0;
    if (!platform::JsonInteger(item.value(QLatin1String("id")), 1, std::numeric_limits<qint64>::max(), &id))
        return false;
    // Filled in a local value and copied out at the end, so the caller's record changes only on
    // success.
    TZavGoodsInfo info;
    info.goodsId = QString::number(id);
    info.name = Text(item, "name");
    info.cover = Text(item, "cover");
    info.zavType = ZavTypeOf(Text(item, "zavType"));
    info.zavCode = Text(item, "zavCode");
    info.price = item.value(QLatin1String("price")).toDouble();
    // The version code and the file size are expected as decimal strings, while the price is
    // expected as a JSON number. Text that does not parse becomes 0.
    info.versionCode = Text(item, "versionCode").toInt();
    info.versionInfo = Text(item, "versionInfo");
    info.author = Text(item, "author");
    info.zavFileName = Text(item, "zavFileName");
    info.zavFileSize = Text(item, "zavFileSize").toLongLong();
    info.shopId = Text(item, "shopId");
    info.shopName = Text(item, "shopName");
    info.publicationName = Text(item, "publicationName");
    info.publisher = Text(item, "publisher");
    info.prices = PricesOf(item.value(QLatin1String("prices")).toArray());
    // With a null out the call only tests the id.
    if (out)
        *out = info;
    return true;
}

bool TZavGoodsInfo::IsValid() const
{
    // Either name will do, and either a shop id or a publisher. A record holding just a goods id
    // is therefore not valid.
    return !goodsId.isEmpty() && (!name.isEmpty() || !publicationName.isEmpty()) && (zavType == 1 || zavType == 2)
           && (!shopId.isEmpty() || !publisher.isEmpty());
}

bool TZavGoodsInfo::GetPrice(const QString& brandId, double* price) const
{
    // The brand's own price wins over "ALL": with "ALL" at 10 and brand "7" at 8, brand "7" gets 8
    // and brand "9" gets 10. With neither entry the result is false and the caller's price stays
    // untouched.
    auto found = prices.constFind(brandId);
    if (found == prices.constEnd())
        found = prices.constFind(QStringLiteral("ALL"));
    if (found == prices.constEnd())
        return false;
    if (price)
        *price = found.value();
    return true;
}

QString TZavGoodsInfo::GetFileBaseName() const
{
    const int dot = zavFileName.lastIndexOf(QLatin1Char('.'));
    // Only the last extension is cut, so "book.v2.zav" gives "book.v2". A name without a dot gives
    // an empty text, not the name itself.
    return dot < 0 ? QString() : zavFileName.left(dot);
}

QJsonObject TZavGoodsInfo::ToJson() const
{
    QJsonArray priceList;
    for (auto it = prices.constBegin(); it != prices.constEnd(); ++it)
        priceList.append(QJsonObject{{QStringLiteral("brandId"), it.key()}, {QStringLiteral("price"), it.value()}});
    // The layout differs from the reply item: the id goes under "goodsId", and the type, version
    // code and file size are written as numbers, so FromReplyItem cannot read this object back.
    return QJsonObject{{QStringLiteral("goodsId"), goodsId},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("cover"), cover},
                       {QStringLiteral("zavType"), zavType},
                       {QStringLiteral("zavCode"), zavCode},
                       {QStringLiteral("versionCode"), versionCode},
                       {QStringLiteral("versionInfo"), versionInfo},
                       {QStringLiteral("author"), author},
                       {QStringLiteral("zavFileName"), zavFileName},
                       {QStringLiteral("zavFileSize"), zavFileSize},
                       {QStringLiteral("shopId"), shopId},
                       {QStringLiteral("shopName"), shopName},
                       {QStringLiteral("publicationName"), publicationName},
                       {QStringLiteral("publisher"), publisher},
                       {QStringLiteral("prices"), priceList}};
}

bool TZavGoodsInfo::operator==(const TZavGoodsInfo& other) const
{
    // Prices are compared exactly, without a tolerance, and a different brand price alone makes
    // two records unequal.
    return goodsId == other.goodsId && name == other.name && cover == other.cover && zavType == other.zavType
           && zavCode == other.zavCode && price == other.price && versionCode == other.versionCode
           && versionInfo == other.versionInfo && author == other.author && zavFileName == other.zavFileName
           && zavFileSize == other.zavFileSize && shopId == other.shopId && shopName == other.shopName
           && publicationName == other.publicationName && publisher == other.publisher && prices == other.prices;
}
