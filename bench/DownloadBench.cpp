// Download benchmark: one file served by Debian's nginx-light on loopback, downloaded in
// interleaved rounds by the ranged downloader (THttpDownloadManager::AddTask) and by curl into
// the same folder, fresh and resumed from a half-size prefix, after one untimed round of each.
// Min/median/max are printed; every result is checked by SHA-256 outside the timed part, and one
// that is wrong or missing counts as a failure. The requests our downloader sends are counted in
// nginx's access log. For reference, Qt's network stack alone reads the same bytes into memory
// by one plain GET. Exits non-zero when a row is invalid or ours is slower than curl.
#include "bench/BenchNginx.h"
#include "bench/BenchReport.h"
#include "library/THttpDownloadManager.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct TOptions {
    qint64 sizeMiB = 512;
    int rounds = 5;
};

struct TOurRun {
    double seconds = -1;
};

bool ParseOptions(const QStringList& args, TOptions* options)
{
    for (int i = 1; i + 1 < args.size(); i += 2) {
        bool ok = false;
        const qint64 value = args.at(i + 1).toLongLong(&ok);
        if (!ok || value <= 0)
            return false;
        if (args.at(i) == QLatin1String("--size"))
            options->sizeMiB = value;
        else if (args.at(i) == QLatin1String("--rounds"))
            options->rounds = int(value);
        else
            return false;
    }
    return args.size() % 2 == 1;
}

bool MakeSource(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(42);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size; done += block.size()) {
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (file.write(block.constData(), qMin<qint64>(block.size(), size - done)) < 0)
            return false;
    }
    return file.setPermissions(file.permissions() | QFileDevice::ReadOther);
}

QByteArray FileSha256(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// The first bytes of the source as the partial file a resume starts from.
bool MakePrefix(const QString& source, const QString& path, qint64 size)
{
    QFile in(source);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    for (qint64 done = 0; done < size;) {
        const QByteArray piece = in.read(qMin<qint64>(8 << 20, size - done));
        if (piece.isEmpty() || out.write(piece) != piece.size())
            return false;
        done += piece.size();
    }
    return true;
}

TOurRun RunOurs(const QString& url, const QString& path, qint64 offset)
{
    TOurRun run;
    THttpDownloadManager* manager = THttpDownloadManager::Instance();
    QEventLoop loop;
    uint id = 0;
    bool finished = false;
    const auto status = QObject::connect(
        manager, &THttpDownloadManager::StatusChanged, &loop, [&](uint taskId, EHttpDownloadStatus value) {
            if (taskId == id
                && (value == HttpDownloadFinished
                    || (value == HttpDownloadFailed && manager->GetTaskError(id) != HttpDownloadNetworkError))) {
                finished = value == HttpDownloadFinished;
                loop.quit();
            }
        });
    THttpDownloadRequest request;
    request.request.setUrl(QUrl(url));
    request.filePath = path;
    request.startOffset = offset;
    QElapsedTimer clock;
    clock.start();
    id = manager->AddTask(request);
    if (id != 0) {
        manager->StartTask(id);
        loop.exec();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    QObject::disconnect(status);
    manager->RemoveTask(id);
    if (finished)
        run.seconds = seconds;
    return run;
}

double RunCurl(const QString& url, const QString& path, bool resume)
{
    QStringList args{QStringLiteral("-s"), QStringLiteral("-o"), path};
    if (resume)
        args << QStringLiteral("-C") << QStringLiteral("-");
    args << url;
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

// Qt's own stack alone, for reference: one plain GET (from the offset on) read into one reused
// buffer, no file and no ranges. Seconds, -1 when it failed or came short.
double RunBareQt(const QString& url, qint64 offset, qint64 expected)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    if (offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + "-");
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 received = 0;
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = manager.get(request);
    auto take = [&] {
        for (qint64 n; (n = reply->read(buffer.data(), buffer.size())) > 0;)
            received += n;
    };
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    take();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const bool ok = reply->error() == QNetworkReply::NoError && received == expected;
    delete reply;
    return ok ? seconds : -1;
}

struct TFigures {
    benchreport::TSamples oursFresh, curlFresh, oursResumed, curlResumed;
    benchreport::TSamples bareFresh, bareResumed; // Qt's stack alone
    benchreport::TSamples requests;               // requests our fresh downloads sent, from nginx's log
    bool warmUp = false;
};

// One round: the four downloads, in an order that alternates with the round.
void RunRound(int round, const QString& url, const QString& source, const QByteArray& sha, qint64 size,
              const QString& out, const std::string& served, TFigures* figures)
{
    const qint64 mib = 1 << 20;
    auto check = [&](const char* what, double seconds, qint64 bytes, benchreport::TSamples* into) {
        const bool ok = seconds > 0 && FileSha256(out) == sha;
        into->Add(ok ? double(bytes) / mib / seconds : -1);
        // Each sample in the order taken, to tell a slow slot from a slow side.
        std::fprintf(stderr, "%s %d %s: %.0f MiB/s\n", figures->warmUp ? "warm-up" : "round", round, what,
                     ok ? double(bytes) / mib / seconds : -1.0);
        QFile::remove(out);
    };
    auto ours = [&](bool resume) {
        if (resume && !MakePrefix(source, out, size / 2))
            return figures->oursResumed.Fail();
        const long before = benchnginx::LoggedRequests(served);
        const TOurRun run = RunOurs(url, out, resume ? size / 2 : 0);
        if (!resume)
            figures->requests.Add(double(benchnginx::LoggedRequests(served) - before));
        check(resume ? "ours resumed" : "ours fresh", run.seconds, resume ? size - size / 2 : size,
              resume ? &figures->oursResumed : &figures->oursFresh);
    };
    auto curl = [&](bool resume) {
        if (resume && !MakePrefix(source, out, size / 2))
            return figures->curlResumed.Fail();
        check(resume ? "curl resumed" : "curl fresh", RunCurl(url, out, resume), resume ? size - size / 2 : size,
              resume ? &figures->curlResumed : &figures->curlFresh);
    };
    auto bare = [&](bool resume) {
        const qint64 offset = resume ? size / 2 : 0;
        const double seconds = RunBareQt(url, offset, size - offset);
        (resume ? figures->bareResumed : figures->bareFresh)
            .Add(seconds > 0 ? double(size - offset) / mib / seconds : -1);
    };
    if (round % 2 == 0) {
        ours(false), curl(false), bare(false), ours(true), curl(true), bare(true);
    } else {
        bare(false), curl(false), ours(false), bare(true), curl(true), ours(true);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TOptions options;
    if (!ParseOptions(app.arguments(), &options)) {
        std::fprintf(stderr, "usage: download_bench [--size MiB] [--rounds N]\n");
        return 2;
    }
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/download-bench-XXXXXX"));
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
    const qint64 size = options.sizeMiB << 20;
    const QString source = dir.filePath(QStringLiteral("file.bin"));
    // The source and one download side by side, and some room to spare on a shared disk.
    if (dir.isValid() && QStorageInfo(dir.path()).bytesAvailable() < 2 * size + (512 << 20)) {
        std::fprintf(stderr, "not enough free space in %s\n", qPrintable(dir.path()));
        return 1;
    }
    if (!dir.isValid() || !MakeSource(source, size)) {
        std::fprintf(stderr, "the source file could not be written\n");
        return 1;
    }
    const QByteArray sha = FileSha256(source);
    const int port = benchnginx::FreePort();
    benchreport::TReport report("download_bench");
    const std::string served = dir.path().toStdString();
    const pid_t nginx = benchnginx::Start(served, port, 2, true);
    if (nginx < 0) {
        report.Invalid("download (THttpDownloadTask)",
                       "nginx could not be started (install nginx-light: scripts/install-deps.sh)");
        return report.Finish();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/file.bin").arg(port);
    const QString out = dir.filePath(QStringLiteral("out.bin"));
    // An untimed round first: the first download of a process otherwise pays alone for the
    // system's first touch of its memory and of fresh page cache.
    TFigures warmUp;
    warmUp.warmUp = true;
    RunRound(0, url, source, sha, size, out, served, &warmUp);
    TFigures figures;
    for (int round = 0; round < options.rounds; ++round)
        RunRound(round, url, source, sha, size, out, served, &figures);
    benchnginx::Stop(nginx, served);
    THttpDownloadManager::Shutdown();

    std::printf("file: %lld MiB from nginx-light on loopback (2 workers, sendfile), into %s, %u CPUs\n",
                static_cast<long long>(options.sizeMiB), qPrintable(dir.path()), std::thread::hardware_concurrency());
    const std::string label = std::to_string(options.sizeMiB) + " MiB";
    using benchreport::TGoal;
    report.Compare("download fresh (THttpDownloadTask), " + label, "MiB/s", "curl", figures.oursFresh,
                   figures.curlFresh, {{TGoal::RatioAtLeast, 1.0}});
    report.Compare("download resumed from the half (THttpDownloadTask), " + label, "MiB/s", "curl -C -",
                   figures.oursResumed, figures.curlResumed, {{TGoal::RatioAtLeast, 1.0}});
    report.Compare("one plain GET into memory, QNetworkAccessManager alone, no file (reference), " + label, "MiB/s",
                   "curl", figures.bareFresh, figures.curlFresh);
    report.Compare("the second half by one plain GET into memory, QNetworkAccessManager alone (reference), " + label,
                   "MiB/s", "curl -C -", figures.bareResumed, figures.curlResumed);
    report.Value("HTTP requests of a fresh download (nginx's access log), " + label, "requests", figures.requests);
    return report.Finish();
}
