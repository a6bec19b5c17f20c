#pragma once

#include <QString>

// Raw registry values by full key path, in place of the Windows registry functions. A path
// HKEY_CURRENT_USER\Software\<org>[\<app>[\<group>...]] maps onto the same per-user settings file
// that OpenUserSettings(<org>, <app>) uses (<org>.conf when there is no application), the rest of
// the path naming the group, so raw values and settings agree. Every path part is checked so a
// value can never land outside the settings folder; other roots hold nothing.
namespace platform {

// Stores value as text under key; a key holding "/" names sub-keys. False when nothing was stored.
bool WriteRegistryValue(const QString& path, const QString& key, const QString& value);

// The stored text; empty when the path, the key or the value does not exist.
QString ReadRegistryValue(const QString& path, const QString& key);

// Removes the value; true only when it existed and its removal was written out.
bool DeleteRegistryValue(const QString& path, const QString& key);

} // namespace platform
