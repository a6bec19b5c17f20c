/*
 * Builds display rows from account goods or local files, with sizes, versions and times already
 * turned into text. Fields a source has no value for keep their defaults, such as filePath in a
 * cloud row.
 */
#include "library/TGoodsItemInfo.h"

#include "app/TCommonApp.h"
#include "content/records/TLocalGoodsInfo.h"
#include "library/TCloudGoodsInfo.h"
#include "library/TShopNameLookup.h"

namespace {

// Hours run from 00 to 23; an invalid time gives an empty text.
const QString kTimeFormat = QStringLiteral("yyyy/MM/dd hh:mm");

} // namespace

TGoodsItemInfo TGoodsItemInfo::FromCloud(const TCloudGoodsInfo& cloud)
{
    TGoodsItemInfo row;
    row.storage = 1;
    row.zavType = cloud.goodsInfo.zavType;
    row.goodsId = cloud.goodsId;
    row.cover = cloud.goodsInfo.cover;
    row.name = cloud.goodsInfo.name;
    row.shopName = cloud.goodsInfo.shopName;
    row.author = cloud.goodsInfo.author;
    row.versionText = QString::number(cloud.goodsInfo.versionCode);
    row.sizeText = TCommonApp::FormatFileSize(cloud.goodsInfo.zavFileSize);
    row.timeText = cloud.recordTime.toString(kTimeFormat);
    return row;
}

TGoodsItemInfo TGoodsItemInfo::FromLocal(const TLocalGoodsInfo& local)
{
    TGoodsItemInfo row;
    row.storage = 6;
    row.zavType = local.fileType;
    row.filePath = local.path;
    row.name = local.name;
    row.shopName = local.publisher;
    row.author = local.author;
    row.versionText = QString::number(local.version);
    row.sizeText = TCommonApp::FormatFileSize(local.fileSize);
    row.timeText = local.lastModified.toString(kTimeFormat);
    // The file's own values set above are the fallback. Type, version, size and time stay those of
    // the file, even when the shop's record differs.
    if (local.goodsInfo.IsValid()) {
        row.goodsId = local.goodsInfo.goodsId;
        row.cover = local.goodsInfo.cover;
        row.name = local.goodsInfo.name;
        // The name is looked up by shop id here, while a cloud row takes the one in its record.
        row.shopName = TShopNameLookup::GetShopName(local.goodsInfo.shopId);
        row.author = local.goodsInfo.author;
    }
    return row;
}
