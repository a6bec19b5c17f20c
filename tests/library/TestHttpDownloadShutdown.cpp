#include "library/THttpDownloadManager.h"
#include "tests/library/TDownloadFakes.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The threads of the process by name.
QStringList Threads()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        // Qt's process-wide threads, made on first use of the network, stay.
        if (name != QLatin1String("Qt bearer threa") && name != QLatin1String("QDBusConnection"))
            names.append(name);
    }
    names.sort();
    return names;
}

} // namespace

// The download manager's shutdown while its tasks receive and write: every writer thread is
// joined and nothing is left behind (repeated under AddressSanitizer).
class TestHttpDownloadShutdown : public QObject
{
    Q_OBJECT
private slots:
    void shutdownWhileWriting();
};

void TestHttpDownloadShutdown::shutdownWhileWriting()
{
    TDownloadFakes fakes;
    QVERIFY(fakes.Start());
    QTemporaryDir dir;
    for (int round = 0; round < 5; ++round) {
        const QStringList before = Threads();
        THttpDownloadManager* manager = THttpDownloadManager::Instance();
        QSignalSpy progress(manager, &THttpDownloadManager::ProgressChanged);
        QList<uint> ids;
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("f%1").arg(i);
            QVERIFY(fakes.AddFile(name, 4 << 20, QJsonObject{{QStringLiteral("throttle"), 4 << 20}}));
            THttpDownloadRequest request;
            request.request.setUrl(QUrl(fakes.Url(name)));
            request.filePath = dir.filePath(QStringLiteral("%1-%2").arg(name).arg(round));
            ids.append(manager->AddTask(request));
            QVERIFY(ids.last() != 0);
            manager->StartTask(ids.last());
        }
        manager->RemoveTask(ids.first()); // a removed task not yet deleted goes too
        QTRY_VERIFY_WITH_TIMEOUT(progress.size() >= 2 + round, 10000);
        THttpDownloadManager::Shutdown();
        QTRY_COMPARE_WITH_TIMEOUT(Threads(), before, 5000);
    }
}

QTEST_GUILESS_MAIN(TestHttpDownloadShutdown)
#include "TestHttpDownloadShutdown.moc"
