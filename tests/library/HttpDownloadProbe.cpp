// Downloads one URL to one file through the download manager, resuming from the file's
// current size, and prints "progress <bytes> <total>" per write. Exit 0 when the file is
// complete, 1 on a final error, 2 when the information fetch fails. Used by the tests only.
#include "library/THttpDownloadManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 3;
    THttpDownloadRequest request;
    request.request.setUrl(QUrl(QString::fromLocal8Bit(argv[1])));
    request.filePath = QString::fromLocal8Bit(argv[2]);
    request.startOffset = QFileInfo::exists(request.filePath) ? QFileInfo(request.filePath).size() : 0;
    THttpDownloadManager* manager = THttpDownloadManager::Instance();
    QObject::connect(manager, &THttpDownloadManager::ProgressChanged, [](uint, qlonglong done, qlonglong total) {
        std::printf("progress %lld %lld\n", done, total);
        std::fflush(stdout);
    });
    QObject::connect(manager, &THttpDownloadManager::StatusChanged, [manager](uint id, EHttpDownloadStatus status) {
        if (status == HttpDownloadFinished)
            QCoreApplication::exit(0);
        else if (status == HttpDownloadFailed && manager->GetTaskError(id) != HttpDownloadNetworkError)
            QCoreApplication::exit(1);
    });
    const uint id = manager->AddTask(request);
    if (id == 0)
        return 2;
    manager->StartTask(id);
    const int result = app.exec();
    THttpDownloadManager::Shutdown();
    return result;
}
