#pragma once

#include <QString>
#include <QStringList>

// Starts a downloaded program installer once the GUI has ended. There is no silent elevation:
// the installer runs only through the launcher command of app.ini's "UpdateLauncher" (unset: a
// ".deb" through "pkexec apt-get install -y", anything else is only logged), and only while the
// file still is the one that was verified: the same MD5 and inside the support library's version
// folder.
class TUpdateInstaller
{
public:
    struct TRequest {
        QString installerPath;
        QString expectedMd5;
        QString versionDir;
        QString launcher;
    };

    // Reads the installer, its MD5 and the launcher from the settings store, then Start.
    static void Run(const QString& versionDir);
    // The launcher command of app.ini's "UpdateLauncher"; empty when none is set.
    static QString Launcher();
    // True when the launcher was started.
    static bool Start(const TRequest& request);
    // Empty when the installer may run, else why not.
    static QString Check(const TRequest& request);
    // The launcher's words (split like a shell would, nothing expanded) with the installer appended;
    // without a launcher, the package installer's command for a ".deb", else empty.
    static QStringList LaunchCommand(const QString& launcher, const QString& installerPath);
};
