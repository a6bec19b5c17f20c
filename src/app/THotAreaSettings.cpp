#include "app/THotAreaSettings.h"

#include "app/TCommonApp.h"

#include <QSettings>

namespace {

QString IniFile()
{
    return TCommonApp::Instance()->GetHotAreaIniFile();
}

// A key's value when it is a number within [0, high], else the fallback.
int ReadKey(const QSettings& ini, const QString& key, int high, int fallback)
{
    bool ok = false;
    const int value = ini.value(key).toString().trimmed().toInt(&ok);
    return ok && value >= 0 && value <= high ? value : fallback;
}

} // namespace

THotAreaSettings THotAreaSettings::Read()
{
    const QSettings ini(IniFile(), QSettings::IniFormat);
    THotAreaSettings settings;
    settings.duration = ReadKey(ini, QStringLiteral("duration"), kMaxDuration, settings.duration);
    settings.alpha = ReadKey(ini, QStringLiteral("alpha"), kMaxAlpha, settings.alpha);
    settings.red = ReadKey(ini, QStringLiteral("red"), kMaxChannel, settings.red);
    settings.green = ReadKey(ini, QStringLiteral("green"), kMaxChannel, settings.green);
    settings.blue = ReadKey(ini, QStringLiteral("blue"), kMaxChannel, settings.blue);
    return settings;
}

void THotAreaSettings::WriteAll() const
{
    QSettings ini(IniFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("duration"), duration);
    ini.setValue(QStringLiteral("alpha"), alpha);
    ini.setValue(QStringLiteral("red"), red);
    ini.setValue(QStringLiteral("green"), green);
    ini.setValue(QStringLiteral("blue"), blue);
}

void THotAreaSettings::WriteDuration(int duration)
{
    QSettings ini(IniFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("duration"), duration);
}

void THotAreaSettings::WriteAlpha(int alpha)
{
    QSettings ini(IniFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("alpha"), alpha);
}

void THotAreaSettings::WriteColor(int red, int green, int blue)
{
    QSettings ini(IniFile(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("red"), red);
    ini.setValue(QStringLiteral("green"), green);
    ini.setValue(QStringLiteral("blue"), blue);
}
