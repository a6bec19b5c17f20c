#pragma once

#include <QString>
#include <QStringList>

namespace platform {
// The words of a launcher setting (split as a shell would, nothing expanded, no shell run)
// with file appended. A setting without words installs a Debian package (an absolute path ending
// in ".deb") with "pkexec apt-get install -y <file>"; for any other file it gives no command.
QStringList LaunchCommand(const QString& launcher, const QString& file);
// Starts command's first word with the others as arguments and waits until it ends; false
// when it could not be started.
bool RunAndWait(const QStringList& command);
} // namespace platform
