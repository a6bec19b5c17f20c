// Support-library benchmark over one large file (default 1 GiB): the library's file MD5 against
// md5sum, and its resumable download from Debian's nginx-light on loopback against curl, fresh
// ("curl -o") and resumed from the middle ("curl -C -"). Rounds alternate which side goes first;
// medians are printed with the ratio ours / theirs in throughput. Not a test: run by hand.
//   coretools_bench [--size MiB] [--rounds N]
#include "libcoretools/TZAVDownload.h"
#include "libcoretools/TZAVMD5.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
struct TFigures {
    std::vector<double> ours;
    std::vector<double> theirs;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Print(const char* label, const TFigures& figures, qint64 bytes)
{
    const double ours = double(bytes) / Median(figures.ours) / (1 << 20);
    const double theirs = double(bytes) / Median(figures.theirs) / (1 << 20);
    std::printf("%-22s ours %8.1f MiB/s   theirs %8.1f MiB/s   ratio %.2f\n", label, ours, theirs, ours / theirs);
}

bool MakeFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(42);
    QByteArray block(8 << 20, '\0');
    for (qint64 left = size; left > 0; left -= block.size()) {
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        file.write(block.constData(), qMin<qint64>(left, block.size()));
    }
    return true;
}

double Timed(const QString& program, const QStringList& args)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, args);
    process.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

double OurMd5(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    QString digest;
    TZAVMD5::Instance().GetMD5(path, true, digest);
    return timer.nsecsElapsed() / 1e9;
}

// Downloads url into path from offset; with pauseAt, pauses once that many bytes are in.
double OurDownload(const QString& url, const QString& path, quint64 offset, qint64 pauseAt = 0)
{
    TZAVDownload download;
    QEventLoop loop;
    QObject::connect(&download, &TZAVDownload::SigStateChanged, &loop,
                     [&loop](int, EZAVDownloadStatus) { loop.quit(); });
    using TTaskProgress = void (TZAVDownload::*)(int, qint64, qint64);
    QObject::connect(&download, static_cast<TTaskProgress>(&TZAVDownload::SigProgressChanged), &loop,
                     [&download, pauseAt](int id, qint64 received, qint64) {
                         if (pauseAt > 0 && received >= pauseAt)
                             download.PauseTask(id);
                     });
    QElapsedTimer timer;
    timer.start();
    download.StartTask(download.CreateTask(url, path, QString(), offset));
    loop.exec();
    return timer.nsecsElapsed() / 1e9;
}

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool StartNginx(QProcess& nginx, const QString& folder, quint16 port)
{
    QFile config(folder + QStringLiteral("/nginx.conf"));
    if (!QFile::exists(QStringLiteral("/usr/sbin/nginx")) || !config.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral(
                             "%1daemon off;\nworker_processes auto;\npid %2/nginx.pid;\nerror_log %2/error.log;\n"
                             "events { worker_connections 1024; }\nhttp {\n access_log off;\n sendfile on;\n"
                             " client_body_temp_path %2/body;\n proxy_temp_path %2/proxy;\n"
                             " fastcgi_temp_path %2/fastcgi;\n server { listen 127.0.0.1:%3; root %2; }\n}\n")
                             .arg(qEnvironmentVariable("USER") == QLatin1String("root")
                                          || QDir::homePath() == QLatin1String("/root")
                                      ? QStringLiteral("user root;\n")
                                      : QString(),
                                  folder)
                             .arg(port);
    config.write(text.toUtf8());
    config.close();
    nginx.start(QStringLiteral("/usr/sbin/nginx"),
                {QStringLiteral("-p"), folder, QStringLiteral("-c"), config.fileName()});
    for (int i = 0; i < 500 && nginx.state() != QProcess::NotRunning; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(10);
    }
    return false;
}
TFigures BenchMd5(const QString& source, int rounds)
{
    TFigures md5;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which side goes first, so a change of load falls on both alike.
        if (round % 2 == 0) {
            md5.ours.push_back(OurMd5(source));
            md5.theirs.push_back(Timed(QStringLiteral("md5sum"), {source}));
        } else {
            md5.theirs.push_back(Timed(QStringLiteral("md5sum"), {source}));
            md5.ours.push_back(OurMd5(source));
        }
    }
    return md5;
}

// One round of fresh and resumed downloads, ours and curl's, into folder.
void DownloadRound(const QString& url, const QString& folder, qint64 size, TFigures& fresh, TFigures& resumed)
{
    const QString ours = folder + QStringLiteral("/ours.bin");
    const QString theirs = folder + QStringLiteral("/theirs.bin");
    QFile::remove(ours);
    QFile::remove(ours + QStringLiteral(".resume"));
    QFile::remove(theirs);
    fresh.ours.push_back(OurDownload(url, ours, 0));
    fresh.theirs.push_back(Timed(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), theirs, url}));
    // A half file with its resume record, made by our own paused download.
    QFile::remove(ours);
    OurDownload(url, ours, 0, size / 2);
    const qint64 half = QFileInfo(ours).size();
    QFile::remove(theirs);
    QFile::copy(ours, theirs);
    const double share = double(size) / double(size - half);
    resumed.ours.push_back(OurDownload(url, ours, static_cast<quint64>(half)) * share);
    resumed.theirs.push_back(Timed(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-C"),
                                                            QStringLiteral("-"), QStringLiteral("-o"), theirs, url})
                             * share);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    qint64 sizeMiB = 1024;
    int rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--size"))
            sizeMiB = args[i + 1].toLongLong();
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }
    QTemporaryDir dir;
    const qint64 size = sizeMiB << 20;
    const QString www = dir.filePath(QStringLiteral("www"));
    QDir().mkpath(www);
    if (!MakeFile(www + QStringLiteral("/item.bin"), size))
        return 1;
    Print("MD5 vs md5sum", BenchMd5(www + QStringLiteral("/item.bin"), rounds), size);
    QProcess nginx;
    const quint16 port = FreePort();
    if (!StartNginx(nginx, www, port)) {
        std::fprintf(stderr, "nginx could not be started (install nginx-light: scripts/install-deps.sh)\n");
        return 1;
    }
    TFigures fresh;
    TFigures resumed;
    for (int round = 0; round < rounds; ++round)
        DownloadRound(QStringLiteral("http://127.0.0.1:%1/item.bin").arg(port), dir.path(), size, fresh, resumed);
    Print("download fresh", fresh, size);
    Print("download resumed", resumed, size);
    std::printf("files complete: %s\n",
                QFileInfo(dir.filePath(QStringLiteral("ours.bin"))).size() == size ? "yes" : "no");
    nginx.terminate();
    nginx.waitForFinished();
    return 0;
}
