// Runs the goods download manager over the stand-in pen (ready at once) and the stand-in's
// services configured in the data root, as the download page will: commands on standard input
// ("add <goodsId>" starts at once, "start <goodsId>", "quit"), events on standard output
// ("ready", "state <goodsId> <n>", "progress <goodsId> <done> <total>"). Used by the tests
// only; they end it by its pid.
#include "device/TDeviceManager.h"
#include "library/THttpDownloadManager.h"
#include "library/TZavDownloadManager.h"
#include "tests/library/TFakePenLink.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void Say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

void Run(const QString& line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    TZavDownloadManager* downloads = TZavDownloadManager::Instance();
    if (words.value(0) == QLatin1String("add"))
        downloads->AddTask(words.value(1), true);
    else if (words.value(0) == QLatin1String("start"))
        downloads->StartTask(words.value(1));
    else if (words.value(0) == QLatin1String("quit"))
        QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TFakePenLink pen;
    if (!pen.Connect("ZAV3705000001"))
        return 2;
    TZavDownloadManager* downloads = TZavDownloadManager::Instance();
    QObject::connect(downloads, &TZavDownloadManager::SigDownloadStatusChanged,
                     [](const QString& goodsId, EZavDownloadStatus status) {
                         Say(QStringLiteral("state %1 %2").arg(goodsId).arg(int(status)));
                     });
    QObject::connect(downloads, &TZavDownloadManager::SigDownloadProgressChanged,
                     [](const QString& goodsId, qlonglong done, qlonglong total) {
                         Say(QStringLiteral("progress %1 %2 %3").arg(goodsId).arg(done).arg(total));
                     });
    QThread* input = QThread::create([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [text] { Run(text); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    input->start();
    TDeviceManager::Instance()->SetDeviceStatus(DeviceReady);
    Say(QStringLiteral("ready"));
    const int result = app.exec();
    TZavDownloadManager::Shutdown();
    THttpDownloadManager::Shutdown();
    TDeviceManager::Shutdown();
    pen.Stop();
    // The input thread may still wait for a line; the process ends with it.
    std::fflush(stdout);
    std::_Exit(result);
}
