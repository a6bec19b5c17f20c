#pragma once

#include <QString>

// The library's folder tree under the user's application-data folder: a root, the application's
// folder and its log, dumpcore, monitor, version and data folders. Every text uses "/" and ends
// with "/"; all are empty until an accepted TZAVSupport::Create built them.
class TZAVDirImpl
{
public:
    static TZAVDirImpl& Instance();

    // Computes the texts for application (used as given) and creates every folder that is
    // missing; a folder that cannot be made is not reported.
    void Build(const QString& application);
    // Creates path with its parents; false for an empty path, one that exists already, or failure.
    static bool MakePath(const QString& path);

    QString AppData() const { return m_appData; }
    QString App() const { return m_app; }
    QString Log() const { return m_log; }
    QString Dumpcore() const { return m_dumpcore; }
    QString Monitor() const { return m_monitor; }
    QString Version() const { return m_version; }
    QString Data() const { return m_data; }

private:
    TZAVDirImpl() = default;
    static QString AppDataFolder();

    QString m_appData;
    QString m_app;
    QString m_log;
    QString m_dumpcore;
    QString m_monitor;
    QString m_version;
    QString m_data;
};
