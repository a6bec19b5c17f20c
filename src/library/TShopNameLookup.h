#pragma once

#include <QString>

// Shop names by shop id for the goods views, from the shop map once it has been made; empty
// before.
class TShopNameLookup
{
public:
    static QString GetShopName(const QString& shopId);
};
