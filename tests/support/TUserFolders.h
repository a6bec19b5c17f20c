#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>

// One user's private folders under the test's root: every Tavelo started in them sees the same
// data root and runtime folder.
class TUserFolders
{
public:
    explicit TUserFolders(const QString& name);

    // The environment of a process of this user, offscreen (or TAVELO_TEST_QPA_PLATFORM).
    QProcessEnvironment Environment() const;
    QString RuntimeRoot() const { return m_root + QStringLiteral("/runtime"); }
    QString ConfigRoot() const { return m_root + QStringLiteral("/config"); }
    QString DataRoot() const { return m_root + QStringLiteral("/appdata/Tavelo"); }
    QString SocketPath() const { return m_root + QStringLiteral("/runtime/tavelo/Tavelo"); }
    QString InstanceName() const;
    QString MonthlyLog() const;
    QString MonthlyText() const { return ReadText(MonthlyLog()); }
    // The devicehub processes started from this user's private copy (zombies not counted).
    QList<int> DeviceHubPids() const;
    // Ends those processes by their pids, but for the ones in kept: asked first, then killed.
    void EndDeviceHub(const QList<int>& kept = {}) const;

    static QString ReadText(const QString& path);

private:
    QString m_root;
};
