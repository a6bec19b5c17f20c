// Support-library benchmark over one large file (default 1 GiB): the library's file MD5 against
// md5sum, and its resumable download from Debian's nginx-light on loopback against curl, fresh
// ("curl -o") and resumed from the same partial file ("curl -C -"). Rounds alternate which side
// goes first; every result is checked against the source's digest outside the timed part.
// Not a test: run by hand or by `make bench`; exits non-zero when a result is invalid or a goal
// (ours at least as fast as the anchor) is missed.
//   coretools_bench [--size MiB] [--rounds N]
#include "bench/BenchNginx.h"
#include "bench/BenchReport.h"
#include "libcoretools/TZAVDownload.h"
#include "libcoretools/TZAVMD5.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using benchreport::TGoal;
using benchreport::TSamples;

struct TFigures {
    TSamples ours;
    TSamples theirs;
};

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

QByteArray FileMd5(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// Seconds the program took, or -1 when it failed.
double Timed(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, args);
    const bool ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (output)
        *output = process.readAllStandardOutput();
    return ok ? seconds : -1;
}

double MiBps(qint64 bytes, double seconds)
{
    return seconds > 0 ? double(bytes) / seconds / (1 << 20) : -1;
}

// Seconds of the library's digest, or -1 when it failed or gave another digest.
double OurMd5(const QString& path, const QByteArray& expected)
{
    QElapsedTimer timer;
    timer.start();
    QString digest;
    const bool ok = TZAVMD5::Instance().GetMD5(path, true, digest) == EZAVMD5Status::Finished;
    const double seconds = timer.nsecsElapsed() / 1e9;
    return ok && digest.toLatin1().toLower() == expected ? seconds : -1;
}

bool Ends(EZAVDownloadStatus state, bool pausing)
{
    return state != EZAVDownloadStatus::Running && state != EZAVDownloadStatus::Verifying
           && (pausing || state != EZAVDownloadStatus::Paused);
}

// Downloads url into path from offset until the task ends; with pauseAt, pauses once that many
// bytes are in. Seconds, or -1 when it did not end as wanted (finished; paused with pauseAt).
double OurDownload(const QString& url, const QString& path, quint64 offset, qint64 pauseAt = 0)
{
    TZAVDownload download;
    QEventLoop loop;
    EZAVDownloadStatus last = EZAVDownloadStatus::Running;
    QObject::connect(&download, &TZAVDownload::SigStateChanged, &loop,
                     [&loop, &last, pauseAt](int, EZAVDownloadStatus state) {
                         last = state;
                         if (Ends(state, pauseAt > 0))
                             loop.quit();
                     });
    using TTaskProgress = void (TZAVDownload::*)(int, qint64, qint64);
    bool pausing = false;
    QObject::connect(&download, static_cast<TTaskProgress>(&TZAVDownload::SigProgressChanged), &loop,
                     [&download, &pausing, pauseAt](int id, qint64 received, qint64) {
                         if (pauseAt > 0 && received >= pauseAt && !pausing) {
                             pausing = true;
                             download.PauseTask(id);
                         }
                     });
    QElapsedTimer timer;
    timer.start();
    const int id = download.CreateTask(url, path, QString(), offset);
    if (id < 0 || !download.StartTask(id))
        return -1;
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const EZAVDownloadStatus wanted = pauseAt > 0 ? EZAVDownloadStatus::Paused : EZAVDownloadStatus::Finished;
    return last == wanted ? seconds : -1;
}

TFigures BenchMd5(const QString& source, qint64 size, const QByteArray& digest, int rounds)
{
    TFigures md5;
    const auto ours = [&] { md5.ours.Add(MiBps(size, OurMd5(source, digest))); };
    const auto theirs = [&] {
        QByteArray output;
        const double seconds = Timed(QStringLiteral("md5sum"), {source}, &output);
        md5.theirs.Add(output.startsWith(digest) ? MiBps(size, seconds) : -1);
    };
    for (int round = 0; round < rounds; ++round) {
        // Alternate which side goes first, so a change of load falls on both alike.
        if (round % 2 == 0)
            ours(), theirs();
        else
            theirs(), ours();
    }
    return md5;
}

// The bytes of a partial file a resume may start from: some, but not all of them.
bool UsablePrefix(qint64 have, qint64 size)
{
    return have > 0 && have < size;
}

// One round of fresh and resumed downloads, ours and curl's, into folder; every result is the
// whole source or it counts as a failure.
void DownloadRound(int round, const QString& url, const QString& folder, qint64 size, const QByteArray& digest,
                   TFigures& fresh, TFigures& resumed)
{
    const QString ours = folder + QStringLiteral("/ours.bin");
    const QString theirs = folder + QStringLiteral("/theirs.bin");
    const auto whole = [&](const QString& path, double seconds, qint64 bytes) {
        const qint64 have = QFileInfo(path).size();
        const bool ok = seconds > 0 && have == size && FileMd5(path) == digest;
        if (!ok)
            std::fprintf(stderr, "round %d: %s failed (%s, %lld of %lld bytes)\n", round, qPrintable(path),
                         seconds > 0 ? "finished" : "did not finish", static_cast<long long>(have),
                         static_cast<long long>(size));
        return ok ? MiBps(bytes, seconds) : -1;
    };
    // The task keeps its resume record beside the partial file.
    const auto record = [](const QString& path) { return path + QStringLiteral(".resume"); };
    const auto clear = [&record](const QString& path) {
        QFile::remove(path);
        QFile::remove(record(path));
    };
    clear(ours);
    clear(theirs);
    const auto oursFresh = [&] { fresh.ours.Add(whole(ours, OurDownload(url, ours, 0), size)); };
    const auto theirsFresh = [&] {
        fresh.theirs.Add(whole(
            theirs, Timed(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), theirs, url}), size));
    };
    if (round % 2 == 0)
        oursFresh(), theirsFresh();
    else
        theirsFresh(), oursFresh();

    // A partial file with its resume record, made by our own paused download; the pause lands
    // some way after the quarter, and the file is cut back to the half when it went further.
    clear(ours);
    clear(theirs);
    const bool paused = OurDownload(url, ours, 0, size / 4) > 0;
    QFile partial(ours);
    if (paused && partial.size() > size / 2)
        partial.resize(size / 2);
    const qint64 have = partial.size();
    if (!paused || !UsablePrefix(have, size) || !QFile::exists(record(ours)) || !QFile::copy(ours, theirs)) {
        std::fprintf(stderr, "round %d: no partial file to resume from (paused %d, %lld of %lld bytes)\n", round,
                     int(paused), static_cast<long long>(have), static_cast<long long>(size));
        resumed.ours.Fail();
        resumed.theirs.Fail();
        return;
    }
    const auto oursResumed = [&] {
        resumed.ours.Add(whole(ours, OurDownload(url, ours, static_cast<quint64>(have)), size - have));
    };
    const auto theirsResumed = [&] {
        resumed.theirs.Add(
            whole(theirs,
                  Timed(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-C"), QStringLiteral("-"),
                                                 QStringLiteral("-o"), theirs, url}),
                  size - have));
    };
    if (round % 2 == 0)
        oursResumed(), theirsResumed();
    else
        theirsResumed(), oursResumed();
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
    benchreport::TReport report("coretools_bench");
    QTemporaryDir dir;
    // nginx's workers read the files as another user.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755));
    const qint64 size = sizeMiB << 20;
    const QString www = dir.filePath(QStringLiteral("www"));
    QDir().mkpath(www);
    const QString source = www + QStringLiteral("/item.bin");
    // The source, ours and curl's copy side by side, and some room to spare on a shared disk.
    if (QStorageInfo(dir.path()).bytesAvailable() < 3 * size + (512 << 20)) {
        report.Invalid("MD5 and downloads", "not enough free space in " + dir.path().toStdString());
        return report.Finish();
    }
    if (sizeMiB <= 0 || rounds <= 0 || !MakeFile(source, size)) {
        report.Invalid("MD5 and downloads", "the source file could not be written");
        return report.Finish();
    }
    const QByteArray digest = FileMd5(source);
    const std::string label = std::to_string(sizeMiB) + " MiB";
    const TFigures md5 = BenchMd5(source, size, digest, rounds);
    report.Compare("MD5 (TZAVMD5), " + label, "MiB/s", "md5sum", md5.ours, md5.theirs, {{TGoal::RatioAtLeast, 1.0}});
    const int port = benchnginx::FreePort();
    const pid_t nginx = benchnginx::Start(www.toStdString(), port, 2);
    if (nginx < 0) {
        report.Invalid("download (TZAVDownloadTask)",
                       "nginx could not be started (install nginx-light: scripts/install-deps.sh)");
        return report.Finish();
    }
    TFigures fresh;
    TFigures resumed;
    for (int round = 0; round < rounds; ++round)
        DownloadRound(round, QStringLiteral("http://127.0.0.1:%1/item.bin").arg(port), dir.path(), size, digest, fresh,
                      resumed);
    benchnginx::Stop(nginx, www.toStdString());
    report.Compare("download fresh (TZAVDownloadTask), " + label, "MiB/s", "curl", fresh.ours, fresh.theirs,
                   {{TGoal::RatioAtLeast, 1.0}});
    report.Compare("download resumed (TZAVDownloadTask), " + label, "MiB/s", "curl -C -", resumed.ours, resumed.theirs,
                   {{TGoal::RatioAtLeast, 1.0}});
    return report.Finish();
}
