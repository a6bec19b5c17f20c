#pragma once

#include <QString>

#include <functional>

// Whether a goods download onto the pen is under way for a goods id. The goods-download
// manager answers once it is linked in; until then nothing counts as downloading.
class TGoodsDownloadProbe
{
public:
    using TProbe = std::function<bool(const QString& goodsId)>;
    static void Set(TProbe probe);
    static bool IsDownloading(const QString& goodsId);
};
