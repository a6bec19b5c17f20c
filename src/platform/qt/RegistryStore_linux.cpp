/*
 * Turns a backslash-separated key path into an organisation, an application and a group, then
 * reads, writes or removes one text value in the settings file these select. The three public
 * functions take the same path: ParseLocation and SafeKey refuse bad input before a file is
 * opened, and Open returns a QSettings already inside the group, so the key is relative to it.
 * Nothing is kept between calls, as each opens its own QSettings.
 */
#include "platform/qt/RegistryStore.h"

#include "platform/qt/UserSettings.h"

#include <QFileInfo>
#include <QStringList>

namespace platform {
namespace {

struct RegistryLocation {
    QString organization;
    QString application;
    QString group;
};

// A part that could step out of the settings folder or name no key at all is refused.
bool SafePart(const QString& part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..")
           && !part.contains(QLatin1Char('/')) && !part.contains(QChar(0));
}

bool ParseLocation(const QString& path, RegistryLocation& location)
{
    // Empty parts are kept, so a doubled or trailing backslash yields an empty part that SafePart
    // refuses.
    const QStringList parts = path.split(QLatin1Char('\\'));
    if (parts.size() < 3 || parts.at(0) != QLatin1String("HKEY_CURRENT_USER")
        || parts.at(1) != QLatin1String("Software"))
        return false;
    for (int i = 2; i < parts.size(); ++i) {
        if (!SafePart(parts.at(i)))
            return false;
    }
    location.organization = parts.at(2);
    location.application = parts.size() > 3 ? parts.at(3) : QString();
    // QSettings nests groups by '/', so HKEY_CURRENT_USER\Software\Org\App\A\B gives the group
    // "A/B".
    location.group = parts.size() > 4 ? parts.mid(4).join(QLatin1Char('/')) : QString();
    return true;
}

bool SafeKey(const QString& key)
{
    // Unlike a path part, a key may hold '/'.
    return !key.isEmpty() && !key.contains(QChar(0));
}

// Opens the one settings file of the location, without Qt's organisation-wide fallbacks: a raw
// value belongs to exactly one key.
std::unique_ptr<QSettings> Open(const RegistryLocation& location)
{
    std::unique_ptr<QSettings> settings = OpenUserSettings(location.organization, location.application);
    settings->setFallbacksEnabled(false);
    if (!location.group.isEmpty())
        settings->beginGroup(location.group);
    return settings;
}

} // namespace

bool WriteRegistryValue(const QString& path, const QString& key, const QString& value)
{
    RegistryLocation location;
    if (!ParseLocation(path, location) || !SafeKey(key))
        return false;
    std::unique_ptr<QSettings> settings = Open(location);
    settings->setValue(key, value);
    // setValue changes only the copy in memory; the status tells of a failed write only after
    // sync.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

QString ReadRegistryValue(const QString& path, const QString& key)
{
    RegistryLocation location;
    if (!ParseLocation(path, location) || !SafeKey(key))
        return QString();
    return Open(location)->value(key, QString()).toString();
}

bool DeleteRegistryValue(const QString& path, const QString& key)
{
    RegistryLocation location;
    if (!ParseLocation(path, location) || !SafeKey(key))
        return false;
    std::unique_ptr<QSettings> settings = Open(location);
    // remove() does not tell whether the key was there, so that is asked first.
    if (!QFileInfo::exists(settings->fileName()) || !settings->contains(key))
        return false;
    settings->remove(key);
    settings->sync();
    return settings->status() == QSettings::NoError;
}

} // namespace platform
