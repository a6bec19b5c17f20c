// Renders a book page by page through the reader's render worker against mutool, and scrolls a
// 1280 x 800 view over it as the reader widget will, cold and warm. The book's text, 2000 x 2000
// image and vector pages are timed apart as well as together, in interleaved rounds. Prints
// min/median/max and ratios; a render that fails counts as a failure. Goals: each kind of page
// no slower than mutool; the cold scroll at least 90 % of the render rate; a warm frame at most
// 4 ms median. Exits non-zero when a row is invalid or a goal is missed.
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
#include <cstdio>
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

struct TBook {
    TPdfRenderCacheMgr cache;
    TLocalFile file;
    TPdfDocument document;
    explicit TBook(const QString& path) : file(path), document(path, &cache, &file)
    {
        document.Load();
        document.BuildPages();
    }
};

// Milliseconds to render each page of the list once as one block (or its blocks), the book
// already open.
double RenderPages(const QString& path, const std::vector<int>& list, double zoom)
{
    TBook book(path);
    if (!book.document.IsReady())
        return -1;
    TPdfPageLayout* layout = book.document.Layout();
    layout->SetZoomParam(TPdfZoomParam{zoom, 0});
    QSignalSpy finished(&book.cache, &TPdfRenderCacheMgr::sigBlockRenderFinished);
    QElapsedTimer timer;
    timer.start();
    for (const int i : list) {
        if (i >= book.document.PageCount())
            return -1;
        TPageRenderItem page;
        page.page = i;
        page.width = int(layout->PageWidth(i));
        page.height = int(layout->PageHeight(i));
        page.record = book.document.Page(i);
        page = page.WithBlock(0, 0, page.width, page.height);
        QList<TPageRenderItem> blocks;
        book.cache.SplitBlocks(page, blocks);
        finished.clear();
        for (const TPageRenderItem& b : qAsConst(blocks))
            book.cache.Engine()->AddTask(b, true);
        while (finished.count() < blocks.size())
            if (!finished.wait(60000))
                return -1;
    }
    return double(timer.elapsed());
}

// mutool's own "total" for the same pages, run as a child we wait for by its pid.
double MutoolPages(const QString& path, const std::vector<int>& list, int dpi)
{
    QStringList numbers;
    for (const int i : list)
        numbers << QString::number(i + 1);
    QProcess p;
    p.start(QStringLiteral("mutool"),
            {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QString::number(dpi),
             QStringLiteral("-s"), QStringLiteral("t"), path, numbers.join(QLatin1Char(','))});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    const QString out = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("total (\\d+)ms")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

struct TScroll {
    double coldMs = 0;
    std::vector<double> warmFrames;
};

// Scrolls over 20 pages in 50-pixel steps, cold (each step shown once its blocks came), then
// warm (every frame composed from the cache).
TScroll Scroll(const QString& path, double zoom)
{
    TScroll result;
    TBook book(path);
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
        {QStringLiteral("rounds"), QStringLiteral("Interleaved rounds."), QStringLiteral("R"), QStringLiteral("3")});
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
        TBook probe(path);
        if (!probe.document.IsReady()) {
            benchreport::TReport report("pdf_render_bench");
            report.Invalid("PDF render", "the book does not open");
            return report.Finish();
        }
        pages = std::min(pages, probe.document.PageCount());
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
    std::vector<benchreport::TSamples> ours(4), theirs(4);
    for (int r = 0; r < parser.value(QStringLiteral("rounds")).toInt(); ++r) {
        for (int k = 0; k < kindCount; ++k) {
            // Alternate which side goes first, so a change of load falls on both alike.
            if (r % 2 == 0) {
                ours[k].Add(RenderPages(path, lists[k], zoom));
                theirs[k].Add(MutoolPages(path, lists[k], dpi));
            } else {
                theirs[k].Add(MutoolPages(path, lists[k], dpi));
                ours[k].Add(RenderPages(path, lists[k], zoom));
            }
        }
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
    const benchreport::TSummary render = benchreport::Summarize(ours[0]);
    const TScroll scroll = Scroll(path, zoom);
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
