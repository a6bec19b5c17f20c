/*
 * Runs one Tavelo as a child process in a user's folders and judges its progress from the process
 * state and the user's log. The devicehub pids are noted before the start and handed to
 * EndDeviceHub in the destructor, so only those that appeared since are ended. The user is held by
 * reference and must outlive this object.
 */
#include "tests/support/TTavelo.h"

#include "tests/support/TUserFolders.h"

#include <QElapsedTimer>
#include <QtTest>

TTavelo::TTavelo(const TUserFolders& user, const QStringList& arguments, const QProcessEnvironment& extra,
                 const QString& program)
    : m_user(user), m_earlierHubs(user.DeviceHubPids())
{
    QProcessEnvironment env = user.Environment();
    // Inserted last, so the caller's variables win over the user's on the same name.
    env.insert(extra);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program.isEmpty() ? QString::fromLocal8Bit(qgetenv("TAVELO_BIN_DIR")) + QStringLiteral("/Tavelo")
                                      : program,
                    arguments);
}

TTavelo::~TTavelo()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    m_user.EndDeviceHub(m_earlierHubs);
}

int TTavelo::WaitForExit(int ms)
{
    // A timeout and a crash both give -1000, which lies outside the 0 to 255 of a normal exit
    // status.
    if (!m_process.waitForFinished(ms) || m_process.exitStatus() != QProcess::NormalExit)
        return -1000;
    return m_process.exitCode();
}

int TTavelo::Terminate()
{
    m_process.terminate();
    return WaitForExit();
}

void TTavelo::Kill()
{
    m_process.kill();
    m_process.waitForFinished(kStartMs);
}

bool TTavelo::WaitUntilUp()
{
    // The trailing space keeps PID 12 from matching the line of PID 123.
    const QString marker = QStringLiteral("Tavelo Suite Start PID %1 ").arg(Pid());
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kStartMs && Running()) {
        const QString text = m_user.MonthlyText();
        const int at = text.indexOf(marker);
        // The log may hold earlier starts, so the font line counts only behind this process's own
        // start line.
        if (at >= 0 && text.indexOf(QStringLiteral("TApplication::SetFont"), at) > at)
            return true;
        QTest::qWait(50);
    }
    return false;
}
