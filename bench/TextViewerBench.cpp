// textviewer_bench [--runs N] [--bytes B]: opens a large text (UTF-8 CJK lines, UTF-8 ASCII lines,
// GB18030 under zh_CN) again and again in a real text viewer window (offscreen) and prints the
// median and spread of the time from OpenText to the first paint that shows line 1 and to the
// fully loaded text, the longest event-loop stall while loading, the peak RSS, and for reference
// one bare setPlainText of the whole. An open that does not finish within 120 s counts as a
// failure and makes the exit status non-zero.
#include "bench/BenchReport.h"
#include "player/TTextControl.h"
#include "player/TTextViewUI.h"
#include "player/TTextViewerMainWindow.h"
#include "player/TextEncoding.h"
#include "widgets/TPlainTextEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCodec>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// One open's times in milliseconds. A loadedMs of -1 marks an open that did not finish in time;
// OpenOnce sets it and Report turns the whole run into failed samples.
struct TRun {
    double firstPaintMs = 0;
    double loadedMs = 0;
    double stallMs = 0;
};

// Appends numbered rows, each encoded on its own, until the size is reached, then cuts to exactly
// that many bytes, so the last row is usually partial and may end inside a character. The size has
// to fit an int.
QByteArray MakeText(qint64 bytes, bool cjk, QTextCodec* codec)
{
    QByteArray text;
    // The loop overshoots by up to one row before the cut. A row stays well under 200 bytes in
    // these encodings, so the extra room spares a reallocation of the whole buffer.
    text.reserve(int(bytes) + 200);
    for (int line = 1; text.size() < bytes; ++line) {
        const QString row =
            cjk ? QStringLiteral("第%1行 春江潮水连海平，海上明月共潮生。滟滟随波千万里，何处春江无月明！\r\n")
                : QStringLiteral("line %1 the quick brown fox jumps over the lazy dog, again and again.\r\n");
        text += codec->fromUnicode(row.arg(line));
    }
    text.truncate(int(bytes));
    return text;
}

// Paints of the editor's viewport after the open, noted once line 1 is in the document.
class TPaintWatch : public QObject
{
public:
    TPaintWatch(QPlainTextEdit* editor, QElapsedTimer* clock) : m_editor(editor), m_clock(clock) {}
    double firstPaintMs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the paint before the viewport handles it, so this is the moment the
        // paint begins. While the document still holds the old "x", neither test matches and the
        // paint is not counted; once a time is set, later paints leave it alone.
        if (event->type() == QEvent::Paint && firstPaintMs < 0
            && m_editor->document()->firstBlock().text().startsWith(QStringLiteral("line 1"), Qt::CaseInsensitive))
            firstPaintMs = m_clock->nsecsElapsed() / 1e6;
        if (event->type() == QEvent::Paint && firstPaintMs < 0
            && m_editor->document()->firstBlock().text().startsWith(QString::fromUtf8("第1行")))
            firstPaintMs = m_clock->nsecsElapsed() / 1e6;
        // The base class returns false, so the event still reaches the viewport and the text is
        // really painted.
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit* m_editor;
    QElapsedTimer* m_clock;
};

// Times one open in a window that is used again for each run. The watch notes the first paint, the
// ticker the stalls, and the loop below drives both until the text is loaded and painted or 120 s
// are over.
TRun OpenOnce(TTextViewerMainWindow* window, const QString& path)
{
    window->OpenData(QByteArray("x")); // the previous text goes before the clock starts
    // Lets the work and paints still queued for the small text run now, so that they do not fall
    // into the measured time.
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    TPaintWatch watch(window->View()->Editor(), &clock);
    window->View()->Editor()->viewport()->installEventFilter(&watch);
    TRun run;
    qint64 lastTick = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // With a 1 ms timer, a long gap between two ticks means the event loop was held up. Ticks at
    // 10, 11 and 60 ms give gaps of 1 and 49 ms, so stallMs becomes 49.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        run.stallMs = std::max(run.stallMs, (now - lastTick) / 1e6);
        lastTick = now;
    });
    clock.start();
    window->OpenText(path);
    // Stalls count from here, after OpenText has returned; the time spent inside that call shows
    // up in the first-paint and loaded times instead.
    lastTick = clock.nsecsElapsed();
    ticker.start();
    while ((window->Control()->IsLoading() || watch.firstPaintMs < 0) && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (window->Control()->IsLoading() || watch.firstPaintMs < 0)
        run.loadedMs = -1;
    // Zero means the time-out above did not mark the run. The clock is read after the loop, so
    // where the first paint comes after the end of loading, this time includes the wait for it.
    if (run.loadedMs == 0)
        run.loadedMs = clock.nsecsElapsed() / 1e6;
    // Counts the last gap too: a stall at the very end of the load is followed by no tick that
    // would record it.
    run.stallMs = std::max(run.stallMs, (clock.nsecsElapsed() - lastTick) / 1e6);
    ticker.stop();
    run.firstPaintMs = watch.firstPaintMs;
    window->View()->Editor()->viewport()->removeEventFilter(&watch);
    return run;
}

void Report(benchreport::TReport& report, const char* name, const std::vector<TRun>& runs)
{
    benchreport::TSamples first, loaded, stall;
    for (const TRun& run : runs) {
        first.Add(run.loadedMs < 0 ? -1 : run.firstPaintMs);
        loaded.Add(run.loadedMs);
        stall.Add(run.loadedMs < 0 ? -1 : run.stallMs);
    }
    const std::string text = name;
    report.Value("text viewer, " + text + ", OpenText to the first paint of line 1", "ms", first);
    report.Value("text viewer, " + text + ", OpenText to the whole text loaded", "ms", loaded);
    report.Value("text viewer, " + text + ", longest event-loop stall while loading", "ms", stall);
}

// Reads the kernel's high-water mark of resident memory, in KiB, or -1 where the file or the line
// is not there.
long PeakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // From "VmHWM:   512000 kB" the label's 6 characters are dropped, the rest is trimmed, and
        // the part before the space gives 512000.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// The reference figure: decoding and showing the empty editor happen before the clock starts, so
// only setPlainText and one immediate repaint are timed.
double BareSetPlainText(const QByteArray& bytes, int index)
{
    QPlainTextEdit editor;
    editor.resize(1000, 700);
    editor.show();
    QCoreApplication::processEvents();
    const QString text = DecodeText(bytes, index);
    QElapsedTimer clock;
    clock.start();
    editor.setPlainText(text);
    editor.repaint();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Both variables have to be set before QApplication is constructed, which picks the platform
    // plug-in and takes over the locale. A platform chosen by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("LC_ALL", "zh_CN.UTF-8");
    QApplication app(argc, argv);
    const int runs = int(benchreport::NumberOption(argc, argv, "--runs", 20));
    const qint64 bytes = benchreport::NumberOption(argc, argv, "--bytes", 50000000);
    QTemporaryDir dir;
    struct TCase {
        const char* name;
        bool cjk;
        const char* codec;
        int index;
    };
    // The index goes only to DecodeText in the bare measurement; the viewer is given nothing but
    // the path.
    const TCase cases[] = {
        {"UTF-8 CJK", true, "UTF-8", 1}, {"UTF-8 ASCII", false, "UTF-8", 0}, {"GB18030 zh_CN", true, "GB18030", 0}};
    TTextViewerMainWindow window;
    window.resize(1000, 700);
    window.show();
    std::printf("%d opens of a %lld-byte text in each encoding\n", runs, static_cast<long long>(bytes));
    benchreport::TReport report("textviewer_bench");
    for (const TCase& kind : cases) {
        const QByteArray text = MakeText(bytes, kind.cjk, QTextCodec::codecForName(kind.codec));
        // The suffix keeps the two UTF-8 cases apart: UTF-8_cjk.txt and UTF-8_ascii.txt.
        const QString path = dir.filePath(QString::fromLatin1(kind.codec)
                                          + QLatin1String(kind.cjk ? "_cjk.txt" : "_ascii.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            report.Invalid(std::string("text viewer, ") + kind.name, "the text could not be written");
            continue;
        }
        // Closing flushes what is still buffered, so the viewer finds the whole text when it opens
        // the path.
        file.close();
        std::vector<TRun> results;
        for (int i = 0; i < runs; ++i)
            results.push_back(OpenOnce(&window, path));
        Report(report, kind.name, results);
        std::printf("%-16s one bare setPlainText of the whole: %7.1f ms\n", kind.name,
                    BareSetPlainText(text, kind.index));
    }
    benchreport::TSamples rss;
    // Taken once at the end because the mark never falls: it covers all cases, the generated texts
    // and the bare editors together. 512000 KiB are reported as 500 MiB.
    rss.Add(double(PeakRssKiB()) / 1024);
    report.Value("text viewer, peak RSS of the process", "MiB", rss);
    return report.Finish();
}
