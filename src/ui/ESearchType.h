#pragma once

#include <QMetaType>

// What the menu bar's search box looks for.
enum ESearchType : int { ESearchGoods = 0, ESearchStore = 1 };

Q_DECLARE_METATYPE(ESearchType)
