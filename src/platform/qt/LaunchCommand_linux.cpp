#include "platform/qt/LaunchCommand.h"

#include <QProcess>

namespace platform {

QStringList LaunchCommand(const QString& launcher, const QString& file)
{
    QStringList words = QProcess::splitCommand(launcher);
    // apt-get takes an argument as a package file only when it holds a "/"; an absolute path also
    // cannot be read as an option.
    if (words.isEmpty() && file.startsWith(QLatin1Char('/'))
        && file.endsWith(QLatin1String(".deb"), Qt::CaseInsensitive))
        words = QStringList{QStringLiteral("pkexec"), QStringLiteral("apt-get"), QStringLiteral("install"),
                            QStringLiteral("-y")};
    if (!words.isEmpty())
        words.append(file);
    return words;
}

bool RunAndWait(const QStringList& command)
{
    if (command.isEmpty())
        return false;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return true;
}

} // namespace platform
