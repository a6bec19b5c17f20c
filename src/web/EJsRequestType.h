#pragma once

#include <QMetaType>

// What a shop page script asks of the host window; the values are fixed (1 and 2 unused).
enum EJsRequestType {
    ERequireLogin = 0,
    EGetImage = 3,
    ERequireMaskLayer = 4,
    EUpdateCartNumber = 5,
    EShowLoading = 6,
};

Q_DECLARE_METATYPE(EJsRequestType)
