#pragma once

#include <QProcess>
#include <QStringList>

class TUserFolders;

// One Tavelo process of a user, ended by its own pid; the devicehub it started from the user's
// private copy is ended with it. A devicehub that ran before it started belongs to an earlier
// Tavelo (this one may only hand its link over) and is left running.
class TTavelo
{
public:
    static constexpr int kStartMs = 20000;

    // program: the file to start; empty for the built program folder's Tavelo.
    TTavelo(const TUserFolders& user, const QStringList& arguments,
            const QProcessEnvironment& extra = QProcessEnvironment(), const QString& program = QString());
    ~TTavelo();

    qint64 Pid() const { return m_process.processId(); }
    bool Started() { return m_process.waitForStarted(kStartMs); }
    // Exit status, or -1000 when it did not end.
    int WaitForExit(int ms = kStartMs);
    int Terminate();
    void Kill();
    bool Running() const { return m_process.state() == QProcess::Running; }
    // Ready once the last start-up step has logged.
    bool WaitUntilUp();

private:
    const TUserFolders& m_user;
    const QList<int> m_earlierHubs;
    QProcess m_process;
};
