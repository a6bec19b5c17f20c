/*
 * Loads and stores the hot area settings as five integer keys of one ini file. Reading passes each
 * value through a range check, while writing either compares all keys with the file first or sets
 * one group directly. Each call opens its own QSettings object, whose destructor brings pending
 * changes to the disk.
 */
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
    // An out-of-range value is replaced, not clamped: a duration of "25" gives 3, not 20, while "
    // 7 " is trimmed and gives 7.
    return ok && value >= 0 && value <= high ? value : fallback;
}

// Writes a key unless the file holds it in this form already: every play writes the normalised
// settings back, and a write waits for the disk.
void WriteIfChanged(QSettings& ini, const QString& key, int value)
{
    // The comparison is on text, so "007" is rewritten as "7", and a missing key, which reads as
    // empty, is written.
    if (ini.value(key).toString() != QString::number(value))
        ini.setValue(key, value);
}

} // namespace

THotAreaSettings THotAreaSettings::Read()
{
    const QSettings ini(IniFile(), QSettings::IniFormat);
    THotAreaSettings settings;
    // The struct starts with its defaults, so each field passes its own default as the fallback.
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
    WriteIfChanged(ini, QStringLiteral("duration"), duration);
    WriteIfChanged(ini, QStringLiteral("alpha"), alpha);
    WriteIfChanged(ini, QStringLiteral("red"), red);
    WriteIfChanged(ini, QStringLiteral("green"), green);
    WriteIfChanged(ini, QStringLiteral("blue"), blue);
}

void THotAreaSettings::WriteDuration(int duration)
{
    QSettings ini(IniFile(), QSettings::IniFormat);
    // Not checked here: the caller keeps the value within 0 to kMaxDuration, or the next Read
    // returns the default instead.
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
