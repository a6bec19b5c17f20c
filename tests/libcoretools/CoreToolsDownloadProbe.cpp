#include "libcoretools/TZAVDownload.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

// Downloads one URL into one file through the library's download facade, continuing from the
// file's current size, and ends with the final state as its exit code. A test kills it midway.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 1;
    const QString url = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString md5 = QString::fromLocal8Bit(argv[3]);
    TZAVDownload download;
    QObject::connect(&download, &TZAVDownload::SigStateChanged, &app, [&app](int, EZAVDownloadStatus state) {
        if (state != EZAVDownloadStatus::Paused)
            app.exit(static_cast<int>(state));
    });
    const QFileInfo file(path);
    const int id = download.CreateTask(url, path, md5, file.isFile() ? static_cast<quint64>(file.size()) : 0);
    download.StartTask(id);
    std::printf("STARTED %d\n", id);
    std::fflush(stdout);
    return app.exec();
}
