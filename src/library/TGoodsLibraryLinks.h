#pragma once

#include <QString>

// Joins the goods library to the goods-information cache and the goods downloads. Both go
// before the library at exit, so each seam asks its object only while it exists.
class TGoodsLibraryLinks
{
public:
    // Makes the library and the download manager, which follow the device status from then on.
    static void Connect();
    // Whether a goods download onto the pen exists for the goods; false once downloads are gone.
    static bool IsDownloading(const QString& goodsId);
};
