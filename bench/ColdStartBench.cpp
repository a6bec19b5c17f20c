// Cold starts of the real Tavelo: from the start of the process to the first show of its window,
// each run in fresh user folders (no web page). With a display (DISPLAY set, e.g. under xvfb-run)
// the starts go to it, as a user's do (goal: median at most 500 ms, slowest at most 1 s), and the
// same number of offscreen starts alternate with them for reference; without one, offscreen only.
// A start whose window never shows counts as a failure.
//   tavelo_start_bench [--runs N]
#include "bench/BenchReport.h"
#include "tests/support/TTavelo.h"
#include "tests/support/TUserFolders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// The time of day of the log line the window writes right after its first show.
QTime ShownAt(const TUserFolders& user)
{
    static const QRegularExpression kShown(
        QStringLiteral("(?m)^\\d\\d-\\d\\d-\\d\\d (\\d\\d:\\d\\d:\\d\\d:\\d{3})\\[\\d+\\]\\[\\w+\\] "
                       "TVersionUpdateWidget::OnRealShowEvent"));
    const QRegularExpressionMatch match = kShown.match(user.MonthlyText());
    return match.hasMatch() ? QTime::fromString(match.captured(1), QStringLiteral("hh:mm:ss:zzz")) : QTime();
}

// Milliseconds from the process start to the window shown, -1 when it did not show.
int OneStart(int run, qint64* seen)
{
    TUserFolders user(QStringLiteral("start%1").arg(run));
    QElapsedTimer waited;
    waited.start();
    const QTime started = QTime::currentTime();
    TTavelo tavelo(user, {});
    if (!tavelo.Started())
        return -1;
    QTime shown;
    while (!shown.isValid() && waited.elapsed() < TTavelo::kStartMs && tavelo.Running()) {
        QThread::msleep(20);
        shown = ShownAt(user);
    }
    // An upper bound that does not rest on the log's clock: the line seen by polling.
    *seen = waited.elapsed();
    tavelo.Terminate();
    if (!shown.isValid())
        return -1;
    int ms = started.msecsTo(shown);
    return ms < 0 ? ms + 24 * 3600 * 1000 : ms;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = int(benchreport::NumberOption(argc, argv, "--runs", 10));
    QTemporaryDir root;
    qputenv("TAVELO_TEST_ROOT", QFile::encodeName(root.path()));
    qputenv("TAVELO_BIN_DIR", TAVELO_BIN_PATH);
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    benchreport::TSamples onDisplay, offscreen;
    for (int run = 1; run <= runs; ++run) {
        for (const bool real : {display, false}) {
            if (real)
                qputenv("TAVELO_TEST_QPA_PLATFORM", "xcb");
            else
                qunsetenv("TAVELO_TEST_QPA_PLATFORM");
            qint64 seen = -1;
            const int ms = OneStart(run * 2 + (real ? 0 : 1), &seen);
            std::printf("run %2d, %s: %d ms (line seen after %lld ms)\n", run, real ? "display" : "offscreen", ms,
                        static_cast<long long>(seen));
            (real ? onDisplay : offscreen).Add(ms);
            if (!display)
                break;
        }
    }
    benchreport::TReport report("tavelo_start_bench");
    using benchreport::TGoal;
    if (display)
        report.Value("cold start to window shown, X display", "ms", onDisplay,
                     {{TGoal::MedianAtMost, 500}, {TGoal::MaxAtMost, 1000}});
    else
        report.Invalid("cold start to window shown, X display", "no display (run under xvfb-run)");
    report.Value("cold start to window shown, offscreen", "ms", offscreen);
    return report.Finish();
}
