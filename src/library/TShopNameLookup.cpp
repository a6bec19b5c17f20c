#include "library/TShopNameLookup.h"

QString TShopNameLookup::GetShopName(const QString& shopId)
{
    Q_UNUSED(shopId);
    return QString();
}
