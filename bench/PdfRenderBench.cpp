// Renders a book page by page through the reader's render worker against mutool, and scrolls a
// 1280 x 800 view over it as the reader widget will, cold and warm. The book's text, 2000 x 2000
// image and vector pages are timed apart as well as together, in interleaved rounds. Prints
// min/median/max and ratios; a render that fails counts as a failure. Goals: each kind of page
// no slower than mutool; the cold scroll at least 90 % of the rate of blocks asked one at a time;
// a warm frame at most 4 ms median. Exits non-zero when a row is invalid or a goal is missed.
//
// Like for like: mutool draws each page into memory and drops it (no output file, so nothing is
// encoded or written), its document opened before its clock starts, its loop never waiting for
// anyone. The compared rounds open the book afresh in one reader that lives through the run, as
// a user opens a book in the reader widget: the reader gave the last book's block buffers
// back to the heap, so none of them is kept for the new book's blocks, while the worker is
// kept fed. Reference rows beside them: a new reader's first book and one block
// asked at a time.
//
//   pdf_render_bench [--pdf FILE] [--pages N] [--rounds R] [--dpi D]
#include "bench/BenchReport.h"
#include "pdf/TLocalFile.h"
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfRenderCacheMgr.h"
#include "pdf/TPdfRenderEngine.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 800;
constexpr int kScrollPages = 20;
constexpr int kScrollStep = 50;

// Text, 2000 x 2000 image and 20,000-path pages in turn.
bool MakeBook(const QString& path, int pages)
{
    QJsonArray list;
    for (int i = 0; i < pages; ++i) {
        QJsonObject page;
        if (i % 3 == 0) {
            QStringList lines;
            for (int l = 0; l < 45; ++l)
                lines
                    << QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog").arg(l).arg(i);
            page[QStringLiteral("text")] = QJsonArray{
                QJsonObject{{QStringLiteral("x"), 40},
                            {QStringLiteral("y"), 750},
                            {QStringLiteral("size"), 11},
                            {QStringLiteral("text"), lines.join(QLatin1Char('\n'))}}};
        } else if (i % 3 == 1) {
            page[QStringLiteral("images")] = QJsonArray{
                QJsonObject{{QStringLiteral("x"), 20},
                            {QStringLiteral("y"), 20},
                            {QStringLiteral("w"), 570},
                            {QStringLiteral("h"), 750},
                            {QStringLiteral("pixels"), QJsonArray{2000, 2000}}}};
        } else {
            page[QStringLiteral("paths")] = 20000;
        }
        page[QStringLiteral("mark")] = true;
        list.append(page);
    }
    const QByteArray description = QJsonDocument(QJsonObject{{QStringLiteral("pages"), list}}).toJson();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAVELO_SOURCE_PATH "/tests/fixtures/make_pdf.py"), path,
                                                 QStringLiteral("--description-json"), QString::fromUtf8(description)});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// A book opened in a reader: the reader's one block cache serves every book it opens.
struct TBook {
    TPdfRenderCacheMgr& cache;
    TLocalFile file;
    TPdfDocument document;
    TBook(const QString& path, TPdfRenderCacheMgr& readerCache)
        : cache(readerCache), file(path), document(path, &cache, &file)
    {
        document.Load();
        document.BuildPages();
    }
};

// A reader of its own for one use.
struct TNewReader {
    TPdfRenderCacheMgr cache;
    TBook book;
    explicit TNewReader(const QString& path) : book(path, cache) {}
};

// Pairs of text-page runs in a round.
constexpr int kTextPairs = 5;
// Pages of a slice of each kind's list (all, text, image, vector pages); the text pages go whole.
constexpr size_t kSlicePages[] = {8, 0, 4, 2};

// Blocks the bench keeps asked ahead of the worker when it feeds it (within its queue of 8).
constexpr int kAhead = 4;

// Milliseconds to render each page of the list once as one block (or its blocks), the book
// freshly opened in the reader (its MuPDF document opens at the first block, as mutool's does
// before its clock starts; the reader's cache keeps the blocks). Fed: the next blocks are asked
// while one renders, so the worker never waits for the bench, as mutool's loop never waits;
// else each block is asked once the last came back. A block that does not come back rendered
// fails the run.
double RenderPages(const QString& path, TPdfRenderCacheMgr& cache, const std::vector<int>& list, double zoom,
                   bool fed = true, int* blockCount = nullptr, int* reusedCount = nullptr)
{
    TBook book(path, cache);
    if (!book.document.IsReady())
        return -1;
    TPdfPageLayout* layout = book.document.Layout();
    layout->SetZoomParam(TPdfZoomParam{zoom, 0});
    QList<TPageRenderItem> blocks;
    for (const int i : list) {
        if (i >= book.document.PageCount())
            return -1;
        TPageRenderItem page;
        page.page = i;
        page.width = int(layout->PageWidth(i));
        page.height = int(layout->PageHeight(i));
        page.record = book.document.Page(i);
        book.cache.SplitBlocks(page.WithBlock(0, 0, page.width, page.height), blocks);
    }
    if (blockCount)
        *blockCount += blocks.size();
    const int reusedBefore = book.cache.Engine()->Buffers().Reused();
    QSignalSpy finished(&book.cache, &TPdfRenderCacheMgr::sigBlockRenderFinished);
    const int ahead = fed ? kAhead : 1;
    int asked = 0, done = 0;
    QElapsedTimer timer;
    timer.start();
    while (done < blocks.size()) {
        // Not urgent: the worker takes them in the order asked.
        while (asked < blocks.size() && asked - done < ahead)
            book.cache.Engine()->AddTask(blocks[asked++], false);
        if (finished.isEmpty() && !finished.wait(60000))
            return -1;
        while (!finished.isEmpty()) {
            const auto item = qvariant_cast<TPageRenderItem>(finished.takeFirst().at(0));
            if (item.state != EPdfBlockState::Rendered || item.image.isNull())
                return -1;
            ++done;
        }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (reusedCount)
        *reusedCount += book.cache.Engine()->Buffers().Reused() - reusedBefore;
    return ms;
}

// Runs argv to its end and gives what it wrote to stdout and stderr; false when it cannot start,
// fails, or outlives timeoutMs (then it is killed by its pid). Started by posix_spawn, which
// shares the address space until exec: a fork would write-protect every page of this process
// (the reader's cache among them), and our next render would take a fault on each page it
// writes, a cost of the benchmark, not of rendering.
bool RunQuiet(const std::vector<std::string>& args, int timeoutMs, std::string& output)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = poll(&wait, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        output.append(buffer, size_t(got));
    }
    close(fds[0]);
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// mutool's own "total" for the same pages: its draw alone, without an output file (nothing is
// encoded or written; it renders RGB without alpha and drops each page), the document opened
// before its clock starts.
double MutoolPages(const QString& path, const std::vector<int>& list, int dpi)
{
    QStringList numbers;
    for (const int i : list)
        numbers << QString::number(i + 1);
    std::string out;
    if (!RunQuiet({"mutool", "draw", "-q", "-r", std::to_string(dpi), "-s", "t", path.toStdString(),
                   numbers.join(QLatin1Char(',')).toStdString()},
                  600000, out))
        return -1;
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("total (\\d+)ms")).match(QString::fromStdString(out));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

struct TScroll {
    double coldMs = 0;
    std::vector<double> warmFrames;
};

// Scrolls over 20 pages of the book freshly opened in the reader in 50-pixel steps, cold (each
// step shown once its blocks came), then warm (every frame composed from the cache).
TScroll Scroll(const QString& path, TPdfRenderCacheMgr& reader, double zoom)
{
    TScroll result;
    TBook book(path, reader);
    if (!book.document.IsReady())
        return result;
    book.document.Resize(QSize(kViewWidth, kViewHeight));
    TPdfPageLayout* layout = book.document.Layout();
    layout->SetZoomParam(TPdfZoomParam{zoom, 0});
    const int pages = std::min(kScrollPages, book.document.PageCount());
    const int bottom = int(layout->PageTop(pages - 1) + layout->PageHeight(pages - 1)) - kViewHeight;
    QSignalSpy finished(&book.cache, &TPdfRenderCacheMgr::sigBlockRenderFinished);
    QElapsedTimer timer;
    timer.start();
    for (int y = 0; y <= bottom; y += kScrollStep) {
        layout->SetScrollY(y);
        book.document.PaintPages(Qt::darkGray);
        while (!book.document.IsViewComplete()) {
            if (finished.isEmpty() && !finished.wait(60000))
                return result;
            finished.clear();
            book.document.SetNeedsRepaint(true);
            book.document.PaintPages(Qt::darkGray);
        }
    }
    result.coldMs = double(timer.elapsed());
    for (int y = bottom; y >= bottom - 40 * kScrollStep && y >= 0; y -= kScrollStep) {
        layout->SetScrollY(y);
        if (!book.document.IsViewComplete())
            continue;
        QElapsedTimer frame;
        frame.start();
        book.document.PaintPages(Qt::darkGray);
        result.warmFrames.push_back(double(frame.nsecsElapsed()) / 1e6);
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("pdf"), QStringLiteral("Book to render."), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("pages"), QStringLiteral("Pages of the generated book."), QStringLiteral("N"),
                      QStringLiteral("40")});
    parser.addOption(
        {QStringLiteral("rounds"), QStringLiteral("Interleaved rounds."), QStringLiteral("R"), QStringLiteral("5")});
    parser.addOption(
        {QStringLiteral("dpi"), QStringLiteral("Resolution."), QStringLiteral("D"), QStringLiteral("150")});
    parser.process(app);
    QTemporaryDir dir;
    QString path = parser.value(QStringLiteral("pdf"));
    int pages = parser.value(QStringLiteral("pages")).toInt();
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("book.pdf"));
        std::printf("writing a %d-page book...\n", pages);
        if (!MakeBook(path, pages)) {
            benchreport::TReport report("pdf_render_bench");
            report.Invalid("PDF render", "the book could not be written");
            return report.Finish();
        }
    }
    {
        TNewReader probe(path);
        if (!probe.book.document.IsReady()) {
            benchreport::TReport report("pdf_render_bench");
            report.Invalid("PDF render", "the book does not open");
            return report.Finish();
        }
        pages = std::min(pages, probe.book.document.PageCount());
    }
    const int dpi = parser.value(QStringLiteral("dpi")).toInt();
    const double zoom = dpi / 72.0;
    // All pages, then each kind apart (the generated book has them in turn).
    const char* const kinds[] = {"all pages", "text pages", "2000 x 2000 image pages", "vector pages"};
    std::vector<std::vector<int>> lists(4);
    for (int i = 0; i < pages; ++i) {
        lists[0].push_back(i);
        lists[1 + i % 3].push_back(i);
    }
    const bool generated = parser.value(QStringLiteral("pdf")).isEmpty();
    const int kindCount = generated ? 4 : 1;
    // One reader for the whole run, as the reader widget keeps its worker while it lives. Its
    // first book starts the worker; a new reader per round is timed apart, while the compared
    // rounds open the book again in the reader that already read one.
    TPdfRenderCacheMgr reader;
    RenderPages(path, reader, lists[0], zoom);
    int timedBlocks = 0, reusedBlocks = 0;
    const int rounds = parser.value(QStringLiteral("rounds")).toInt();
    std::vector<benchreport::TSamples> ours(4), theirs(4);
    benchreport::TSamples newReader, oneAtATime;
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < kindCount; ++k) {
            // The text pages take some 50 ms: one stall of the loaded machine weighs a fifth
            // of that, so they are timed more often.
            const int pairs = k == 1 ? kTextPairs : 1;
            for (int p = 0; p < pairs; ++p) {
                // The slow kinds go in slices, each side in turn, so that a change of load
                // falls on both alike; a sample is the sum over the slices.
                const size_t slice = k == 1 ? lists[k].size() : kSlicePages[k];
                double oursMs = 0, theirsMs = 0;
                for (size_t first = 0, turn = size_t(r + p); first < lists[k].size(); first += slice, ++turn) {
                    const std::vector<int> part(lists[k].begin() + long(first),
                                                lists[k].begin() + long(std::min(first + slice, lists[k].size())));
                    double a, b;
                    if (turn % 2 == 0) {
                        a = RenderPages(path, reader, part, zoom, true, &timedBlocks, &reusedBlocks);
                        b = MutoolPages(path, part, dpi);
                    } else {
                        b = MutoolPages(path, part, dpi);
                        a = RenderPages(path, reader, part, zoom, true, &timedBlocks, &reusedBlocks);
                    }
                    oursMs = a < 0 || oursMs < 0 ? -1 : oursMs + a;
                    theirsMs = b < 0 || theirsMs < 0 ? -1 : theirsMs + b;
                }
                ours[k].Add(oursMs);
                theirs[k].Add(theirsMs);
            }
        }
        TPdfRenderCacheMgr fresh;
        newReader.Add(RenderPages(path, fresh, lists[0], zoom));
        oneAtATime.Add(RenderPages(path, reader, lists[0], zoom, false));
    }
    benchreport::TReport report("pdf_render_bench");
    using benchreport::TGoal;
    for (int k = 0; k < kindCount; ++k)
        report.Compare(QStringLiteral("render at %1 dpi, %2 (%3)")
                           .arg(dpi)
                           .arg(QString::fromLatin1(kinds[k]))
                           .arg(lists[k].size())
                           .toStdString(),
                       "ms", "mutool draw", ours[k], theirs[k], {{TGoal::RatioAtMost, 1.0}});
    report.Compare(QStringLiteral("render at %1 dpi, all pages (%2), a new reader's first book (fresh block memory)")
                       .arg(dpi)
                       .arg(lists[0].size())
                       .toStdString(),
                   "ms", "mutool draw", newReader, theirs[0]);
    report.Compare(QStringLiteral("render at %1 dpi, all pages (%2), each block asked once the last came back")
                       .arg(dpi)
                       .arg(lists[0].size())
                       .toStdString(),
                   "ms", "mutool draw", oneAtATime, theirs[0]);
    // The compared rounds must have drawn each freshly opened book as the reader does for a
    // book a user opens: into none of the buffers the reader kept from an earlier book.
    benchreport::TSamples fresh;
    fresh.Add(timedBlocks > 0 ? 100.0 * (timedBlocks - reusedBlocks) / timedBlocks : -1);
    report.Value("compared rounds, blocks of a freshly opened book not in buffers kept from an earlier book", "%",
                 fresh, {{TGoal::MedianAtLeast, 99}});
    // The view asks for its blocks and waits for them, so its rate is held to that of blocks
    // asked one at a time.
    const benchreport::TSummary render = benchreport::Summarize(oneAtATime);
    const TScroll scroll = Scroll(path, reader, zoom);
    const int scrollPages = std::min(kScrollPages, pages);
    const double renderRate = render.median > 0 ? pages * 1000.0 / render.median : 0;
    benchreport::TSamples cold;
    cold.Add(scroll.coldMs > 0 && renderRate > 0 ? 100 * (scrollPages * 1000.0 / scroll.coldMs) / renderRate : -1);
    report.Value(QStringLiteral("scroll cold, %1 pages in %2-px steps, share of the render rate")
                     .arg(scrollPages)
                     .arg(kScrollStep)
                     .toStdString(),
                 "%", cold, {{TGoal::MedianAtLeast, 90}});
    benchreport::TSamples warm;
    for (const double frame : scroll.warmFrames)
        warm.Add(frame);
    report.Value("scroll warm, one frame from the cache", "ms", warm, {{TGoal::MedianAtMost, 4}});
    return report.Finish();
}
