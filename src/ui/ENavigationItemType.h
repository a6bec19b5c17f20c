#pragma once

#include <QMetaType>

// The entries of the navigation column; 7 and 8 are its two group captions.
enum ENavigationItemType : int {
    ENavStore = 0,
    ENavShops = 1,
    ENavDevice = 2,
    ENavDownload = 3,
    ENavOrder = 4,
    ENavMessage = 5,
    ENavCart = 6,
    ENavRecommendCaption = 7,
    ENavMyCaption = 8
};

Q_DECLARE_METATYPE(ENavigationItemType)
