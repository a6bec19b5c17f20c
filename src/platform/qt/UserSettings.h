#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// Per-user settings values of an application, in place of the registry's
// HKEY_CURRENT_USER\Software\<organization>\<application>: Qt's native settings,
// stored as $XDG_CONFIG_HOME/<organization>/<application>.conf.
namespace platform {
std::unique_ptr<QSettings> OpenUserSettings(const QString& organization, const QString& application);
}
