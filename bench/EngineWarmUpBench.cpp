// The first player's creation in a fresh process, with the engine's libraries not yet loaded
// (cold: the creation loads them) and loaded beforehand by the main window's warm-up (warm).
// Each start is a process of its own (the libraries load once per process); the two kinds
// alternate. Rows without a goal: what the warm-up takes off the first Play.
//   engine_warmup_bench [--runs N] (default 10)
#include "bench/BenchReport.h"
#include "libplayer/IMediaPlayer.h"
#include "player/TEngineWarmUp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {
// In the child: milliseconds of the first CreateMediaPlayer, printed on stdout.
int TimeFirstPlayer(int argc, char** argv, bool warm)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (warm) {
        TEngineWarmUp warmUp;
        warmUp.Start();
    }
    QWidget parent;
    QElapsedTimer timer;
    timer.start();
    IMediaPlayer* player = CreateMediaPlayer(&parent, 0, 1, 0);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!player)
        return 1;
    ReleaseMediaPlayer(player);
    std::printf("%.3f\n", ms);
    return 0;
}

double RunChild(const QString& mode)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {mode});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return -1;
    }
    bool ok = false;
    const double ms = QString::fromLatin1(child.readAllStandardOutput()).trimmed().toDouble(&ok);
    return child.exitCode() == 0 && ok ? ms : -1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (qstrcmp(argv[1], "--cold") == 0 || qstrcmp(argv[1], "--warm") == 0))
        return TimeFirstPlayer(argc, argv, qstrcmp(argv[1], "--warm") == 0);
    QCoreApplication app(argc, argv);
    const int runs = int(benchreport::NumberOption(argc, argv, "--runs", 10));
    benchreport::TSamples cold, warm;
    for (int run = 0; run < runs; ++run) {
        for (const bool warmed : {run % 2 == 0, run % 2 != 0}) {
            const double ms = RunChild(warmed ? QStringLiteral("--warm") : QStringLiteral("--cold"));
            std::printf("run %2d, %s: %.1f ms\n", run + 1, warmed ? "warm" : "cold", ms);
            (warmed ? warm : cold).Add(ms);
        }
    }
    benchreport::TReport report("engine_warmup_bench");
    report.Value("first player's creation, engine not loaded", "ms", cold);
    report.Value("first player's creation, engine loaded by the warm-up", "ms", warm);
    return report.Finish();
}
