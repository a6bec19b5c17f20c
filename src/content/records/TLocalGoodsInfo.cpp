/*
 * Decides whether a printed code belongs to a local goods file, and turns that file's record into
 * a candidate for the player. A TZavCode is first broken into texts, which are matched on service,
 * then on the number ranges, then on the prefix. ToFileInfo copies the file half and lets
 * GoodsPartOf fill the shop half only for a valid goods record.
 */
#include "content/records/TLocalGoodsInfo.h"

#include "content/records/TZavCode.h"

namespace {

QString WithoutLeadingZeros(const QString& digits)
{
    int first = 0;
    while (first < digits.size() && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.mid(first);
}

// Digit texts without leading zeros compared as numbers of any length.
int CompareNumbers(const QString& a, const QString& b)
{
    // With leading zeros gone the longer text is the larger number, so "9" sorts before "10";
    // equal lengths compare digit by digit. Zero is the empty text.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

TLocalGoodsInfo::TCodeTexts::TCodeTexts(const TZavCode& code)
    : service(code.ServiceString()), prefix(code.PrefixString()), number(WithoutLeadingZeros(code.PrefixSuffixString()))
{
}

bool TLocalGoodsInfo::ContainsCode(const TZavCode& code) const
{
    return ContainsCode(TCodeTexts(code));
}

bool TLocalGoodsInfo::ContainsCode(const TCodeTexts& code) const
{
    // An invalid code has an empty service, which must not match a record whose own service is
    // empty.
    if (code.service.isEmpty() || serviceCode != code.service)
        return false;
    for (const TZavCodeRange& range : codeRanges) {
        if (CompareNumbers(code.number, WithoutLeadingZeros(range.start)) >= 0
            && CompareNumbers(code.number, WithoutLeadingZeros(range.end)) <= 0)
            return true;
    }
    // Outside the ranges the prefix alone decides, whatever the suffix.
    return code.prefix == prefixCode;
}

TZavFileInfo TLocalGoodsInfo::ToFileInfo() const
{
    TZavFileInfo info;
    info.storage = 6;
    TZavFileLocalPart& file = info.localPart;
    file.filePath = path;
    file.prefixCode = prefixCode;
    file.goodsId = goodsInfo.goodsId;
    file.fileSize = fileSize;
    file.fileType = fileType;
    file.contentId = uuid;
    file.contentVersion = QString::number(version);
    file.contentVersionName = versionName;
    file.bookName = name;
    file.publicationName = publicationName;
    file.publisher = publisher;
    // The local half keeps its goods id even when the record is too incomplete for a goods half.
    if (!goodsInfo.IsValid())
        return info;
    info.goodsPart = GoodsPartOf(goodsInfo);
    return info;
}

TZavFileGoodsPart GoodsPartOf(const TZavGoodsInfo& record)
{
    TZavFileGoodsPart goods;
    goods.goodsId = record.goodsId;
    goods.cover = record.cover;
    goods.zavCode = record.zavCode;
    goods.zavType = record.zavType;
    goods.name = record.name;
    goods.price = record.price;
    goods.shopId = record.shopId;
    goods.author = record.author;
    goods.zavFileSize = record.zavFileSize;
    goods.versionCode = QString::number(record.versionCode);
    goods.versionInfo = record.versionInfo;
    goods.zavFileName = record.zavFileName;
    goods.publicationName = record.publicationName;
    return goods;
}
