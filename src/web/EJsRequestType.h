#pragma once

#include <QMetaType>

// What a shop page's script asks of the host window. The values are fixed; 1 and 2 are unused.
enum EJsRequestType : int {
    ERequireLogin = 0,
    EGetImage = 3,
    ERequireMaskLayer = 4,
    EUpdateCartNumber = 5,
    EShowLoading = 6
};

Q_DECLARE_METATYPE(EJsRequestType)
