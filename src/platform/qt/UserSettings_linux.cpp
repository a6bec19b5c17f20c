/*
 * Creates the native per-user QSettings of an application, sets UTF-8 as its INI codec and passes
 * ownership to the caller.
 */
#include "platform/qt/UserSettings.h"

namespace platform {
std::unique_ptr<QSettings> OpenUserSettings(const QString& organization, const QString& application)
{
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organization,
                                                application);
    settings->setIniCodec("UTF-8");
    return settings;
}
} // namespace platform
