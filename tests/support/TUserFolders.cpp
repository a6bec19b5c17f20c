/*
 * Builds the folder tree of one test user, derives the environment that keeps child processes
 * inside it, and learns what they did from their files and from /proc. The paths hang off m_root,
 * which comes from TAVELO_TEST_ROOT and the user's name, so two objects with the same name share
 * one user. Environment and the path getters have to agree on the layout: DataRoot, for one, is
 * the Tavelo folder below the APPDATA set here.
 */
#include "tests/support/TUserFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

TUserFolders::TUserFolders(const QString& name)
    : m_root(QString::fromLocal8Bit(qgetenv("TAVELO_TEST_ROOT")) + QStringLiteral("/") + name)
{
    for (const char* sub : {"home", "appdata", "config", "data", "cache", "runtime", "tmp"})
        QDir().mkpath(m_root + QLatin1Char('/') + QLatin1String(sub));
    // mkpath leaves the mode to the umask, while a runtime folder is expected to be open to its
    // owner alone.
    chmod(QFile::encodeName(m_root + QStringLiteral("/runtime")).constData(), 0700);
}

QProcessEnvironment TUserFolders::Environment() const
{
    // Starts from the test's own environment, so that PATH and the like still reach the child; the
    // inserts replace values of the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_root + QStringLiteral("/home"));
    env.insert(QStringLiteral("APPDATA"), m_root + QStringLiteral("/appdata"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("TMPDIR"), m_root + QStringLiteral("/tmp"));
    // Offscreen, unless a benchmark asks for the real display (TAVELO_TEST_QPA_PLATFORM=xcb).
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               qEnvironmentVariable("TAVELO_TEST_QPA_PLATFORM", QStringLiteral("offscreen")));
    // The install modes must never write the machine's own autostart folder.
    env.insert(QStringLiteral("TAVELO_TEST_SYSTEM_AUTOSTART_DIR"), m_root + QStringLiteral("/autostart"));
    return env;
}

QString TUserFolders::ReadText(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads like an empty one, so pollers may call this before the
    // file exists.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString TUserFolders::InstanceName() const
{
    // Read by hand: QSettings would answer from its cache when the file changed within a second.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(?m)^Instance=(.*)$"))
                                              .match(ReadText(DataRoot() + QStringLiteral("/Config/instance.ini")));
    // A missing file, a missing key and an empty value all come back as an empty string.
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QString TUserFolders::MonthlyLog() const
{
    // Without a log folder there are no entries and the path is empty, which MonthlyText turns
    // into empty text.
    QDirIterator it(DataRoot() + QStringLiteral("/Log"), {QStringLiteral("????.??.log")}, QDir::Files);
    return it.hasNext() ? it.next() : QString();
}

QList<int> TUserFolders::DeviceHubPids() const
{
    QList<int> pids;
    // The path lies in this user's own runtime folder, so comparing executables with it leaves out
    // the devicehubs of other test users.
    const QString copy = RuntimeRoot() + QStringLiteral("/tavelo/devicehub/devicehub");
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        // Folders of /proc such as sys are no numbers and are passed over.
        if (!isPid || QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() != copy)
            continue;
        // A zombie still shows its executable.
        if (!ReadText(QStringLiteral("/proc/%1/stat").arg(entry)).contains(QLatin1String(") Z ")))
            pids.append(pid);
    }
    return pids;
}

void TUserFolders::EndDeviceHub(const QList<int>& kept) const
{
    // Looks at the processes afresh on each call, so a pid drops out once its process has ended,
    // even if nobody has reaped it yet.
    const auto ended = [this, &kept] {
        QList<int> pids = DeviceHubPids();
        for (int pid : kept)
            pids.removeAll(pid);
        return pids;
    };
    QList<int> pids = ended();
    for (int pid : pids) {
        // A stopped process does not act on SIGTERM until it is continued, so it is resumed as
        // well.
        kill(pid, SIGCONT);
        kill(pid, SIGTERM);
    }
    QElapsedTimer waited;
    waited.start();
    // They get 3 seconds, checked every 20 ms; once none is left the loop ends early and the
    // SIGKILL below has nothing to do.
    while (!pids.isEmpty() && waited.elapsed() < 3000) {
        QThread::msleep(20);
        pids = ended();
    }
    for (int pid : pids)
        kill(pid, SIGKILL);
}
