#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A fake "xdg-open" in a folder of its own that writes down each call as "<argument count>|<first
// argument>"; PathValue() puts that folder first on PATH.
class TFakeOpener
{
public:
    TFakeOpener();
    bool IsValid() const { return m_valid; }
    QByteArray PathValue() const;
    QStringList Calls() const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
