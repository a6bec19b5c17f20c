#pragma once

#include <QString>

// Shop names by shop id for the goods views. No shop list is fetched yet, so every name is
// empty.
class TShopNameLookup
{
public:
    static QString GetShopName(const QString& shopId);
};
