#pragma once

#include <QMetaType>

// Who is logged in, and whether the pen is ready.
enum ELoginStatus {
    LoginNone = 0, // initial value
    LoginUnused = 1,
    LoginAnonymous = 2,    // anonymous token, no ready pen
    LoginAccount = 3,      // account logged in, no ready pen
    LoginAnonymousPen = 4, // anonymous token with the ready pen
    LoginAccountPen = 5,   // account logged in with the ready pen
};

Q_DECLARE_METATYPE(ELoginStatus)
