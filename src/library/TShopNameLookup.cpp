#include "library/TShopNameLookup.h"

#include "library/TShopMapManager.h"

QString TShopNameLookup::GetShopName(const QString& shopId)
{
    // Asking never makes the map: rows are built in tests and tools without the request layer.
    const TShopMapManager* shops = TShopMapManager::Existing();
    return shops ? shops->GetShopName(shopId) : QString();
}
