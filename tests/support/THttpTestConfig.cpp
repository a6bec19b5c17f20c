/*
 * Points the server.ini in the application's config folder at a fake server and writes other files
 * a test needs.
 */
#include "tests/support/THttpTestConfig.h"

#include "app/TCommonApp.h"
#include "tests/fakes/TFakeServices.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace THttpTestConfig {

QString ServerIniPath()
{
    return QDir(TCommonApp::Instance()->GetConfigDir()).filePath(QStringLiteral("server.ini"));
}

void SetServerValue(const QString& key, const QString& value)
{
    QSettings ini(ServerIniPath(), QSettings::IniFormat);
    ini.setValue(key, value);
    // Written out at once, so that a reader which opens the file by itself sees the value when
    // this returns.
    ini.sync();
}

void UseFakeServices(const TFakeServices& fake, const QString& systemId)
{
    fake.WriteServerUrls(ServerIniPath());
    SetServerValue(QStringLiteral("config/systemId"), systemId);
    SetServerValue(QStringLiteral("config/signKeyFile"), fake.SignKeyFile());
}

bool ResetFakeServices(TFakeServices& fake)
{
    if (!fake.Reset())
        return false;
    fake.WriteServerUrls(ServerIniPath());
    return true;
}

bool WriteFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions)
{
    QFile file(path);
    // The permissions come last, so even a mode without write access can be asked for; a short
    // write returns false before they are set.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size()
           && file.setPermissions(permissions);
}

} // namespace THttpTestConfig
