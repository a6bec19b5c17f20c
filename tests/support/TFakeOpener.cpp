/*
 * Plants a shell script named xdg-open in a temporary folder and reads back the lines that the
 * script appends to a calls file beside it.
 */
#include "tests/support/TFakeOpener.h"

#include <QFile>

TFakeOpener::TFakeOpener()
{
    const QByteArray record = QFile::encodeName(m_dir.filePath(QStringLiteral("calls")));
    const QByteArray script = "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + record + "'\n";
    QFile file(m_dir.filePath(QStringLiteral("xdg-open")));
    m_valid = m_dir.isValid() && file.open(QIODevice::WriteOnly) && file.write(script) == script.size()
              && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray TFakeOpener::PathValue() const
{
    return QFile::encodeName(m_dir.path()) + ':' + qgetenv("PATH");
}

QStringList TFakeOpener::Calls() const
{
    QFile file(m_dir.filePath(QStringLiteral("calls")));
    // No calls file exists until the script has first run, so a failed open reads as no calls.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
