#pragma once

#include <QMetaType>
#include <QString>

// One user of the login: the password stays in memory in clear and is written only sealed.
struct TUserInfo {
    QString userName;
    QString password;
    QString userId; // from the last successful account token; never written
    bool rememberPassword = false;
    bool autoLogin = false;
};

Q_DECLARE_METATYPE(TUserInfo)
