#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// For programs run by hand (review tools, benchmarks) that start the real managers: every folder
// they write (HOME, APPDATA, XDG_*, TMPDIR, a 0700 runtime folder) becomes one below root, and
// drive E of the drive-letter table a folder "penE" there. Call before the application object.
inline void UseScratchFolders(const QTemporaryDir& root)
{
    for (const char* name : {"HOME", "APPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        const QString dir = root.filePath(QLatin1String(name));
        QDir().mkpath(dir);
        qputenv(name, QFile::encodeName(dir));
    }
    const QString runtime = root.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString pen = root.filePath(QStringLiteral("penE"));
    QDir().mkpath(pen);
    qputenv("TAVELO_TEST_DRIVES", QByteArray("E=") + QFile::encodeName(pen));
}
