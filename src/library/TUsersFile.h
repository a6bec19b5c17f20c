#pragma once

#include "library/TUserInfo.h"

#include <QMap>
#include <QString>

// "users.data": Base64 of an indented JSON document with the last user's name and the remembered
// users. Passwords are sealed for the signed-in user, and written only for users who asked for
// them to be remembered (or logged in automatically).
class TUsersFile
{
public:
    struct TContent {
        QString lastLoginUserName;
        QMap<QString, TUserInfo> users;
    };

    TUsersFile(const QString& path, const QString& keyFile);

    // A missing or malformed file gives an empty content.
    TContent Load() const;
    // Replaces the file atomically; false leaves the old file as it was.
    bool Save(const TContent& content) const;

private:
    TUserInfo ReadUser(const QJsonValue& value) const;
    QString SealedPassword(const TUserInfo& user) const;

    QString m_path;
    QString m_keyFile;
};
