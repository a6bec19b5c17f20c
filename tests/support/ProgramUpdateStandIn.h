#pragma once

#include "tests/support/CoreToolsFakeServices.h"
#include "tests/support/TUserFolders.h"

#include <QSettings>

// For tests that start the real Tavelo: the support library's service addresses of that user
// (the "Common" settings of the program's settings file) point at the stand-in, so the
// program's update check asks it; it answers "no new version" until its SetVersions.
inline bool PointUserUpdateCheckAt(const TUserFolders& user, const TFakeServices& fake)
{
    QSettings settings(user.ConfigRoot() + QStringLiteral("/Korvane/Tavelo.conf"), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Common"));
    for (const auto& address : CommonAddressesOf(fake))
        settings.setValue(address.first, address.second);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}
