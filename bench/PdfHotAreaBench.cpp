// Repaints the hot areas of a hostile book as the PDF reader does, at the most its pages may draw,
// beside mutool drawing the same page. The book is the link-data cap's: 19 areas of 65,535 points
// on one page (all left out), and the page filled to its bound with the largest areas it takes.
// Fails when a repaint at any zoom takes 50 ms or more.
//
//   pdf_hotarea_bench [--rounds R]
#include "bench/BenchReport.h"
#include "pdf/TPdfHotAreaModel.h"
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfSourceData.h"
#include "pdf/TPdfZoomParam.h"
#include "tests/pdf/TReaderBooks.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kGoalMs = 50.0;
constexpr int kViewWidth = 1180;
constexpr int kViewHeight = 900;

// Storage for one hostile list: areas of the given stored points each, on page 1, zig-zag outlines.
struct THostileList {
    explicit THostileList(const std::vector<int>& sizes)
        : areas(sizes.size()), paths(sizes.size()), points(sizes.size())
    {
        for (size_t i = 0; i < sizes.size(); ++i) {
            points[i].resize(size_t(sizes[i]));
            for (int k = 0; k < sizes[i]; ++k) {
                const auto x = static_cast<int16_t>(20 + (k * 37) % 560);
                const auto y = static_cast<int16_t>(20 + (k * 53) % 740);
                points[i][size_t(k)] = ZavHotPoint{1, x, y, static_cast<int16_t>(x + 3), y, x, y};
            }
            paths[i] = ZavHotPath{sizes[i], points[i].data()};
            areas[i] = ZavHotArea{uint32_t(100 + i), 1, uint8_t(i % 2), 0, 0, 1, &paths[i]};
        }
        list = ZavHotList{int32_t(areas.size()), int32_t(areas.size()), areas.data()};
    }
    std::vector<ZavHotArea> areas;
    std::vector<ZavHotPath> paths;
    std::vector<std::vector<ZavHotPoint>> points;
    ZavHotList list{};
};

// mutool's own time to draw page 1 of the book at the zoom's resolution, as the anchor.
double MutoolMs(const QString& book, double zoom)
{
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("mutool"),
            {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
             QStringLiteral("-r"), QString::number(int(std::lround(72 * zoom))), book, QStringLiteral("1")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_SOURCE_PATH);
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("rounds"), QStringLiteral("Repaints per zoom."), QStringLiteral("R"), QStringLiteral("20")});
    parser.process(app);
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());

    TReaderBooks books;
    const QString book = books.Make(QStringLiteral("page"), QJsonObject{{QStringLiteral("pageCount"), 1}});
    if (book.isEmpty()) {
        std::fprintf(stderr, "the book could not be written\n");
        return 1;
    }
    TPdfPageLayout layout;
    layout.SetPageRects({QRectF(0, 0, 612, 792)});
    layout.SetViewportSize(kViewWidth, kViewHeight);

    // The cap's book and, after it, the page filled to its bound.
    std::vector<int> sizes(19, 65535);
    const int largest = TPdfHotAreaModel::kMaxPointsPerArea;
    for (int i = 0; i < TPdfHotAreaModel::kMaxPointsPerPage / largest; ++i)
        sizes.push_back(largest);
    THostileList hostile(sizes);
    QElapsedTimer built;
    built.start();
    TPdfHotAreaModel model(&layout);
    model.SetHotAreas(hostile.list);
    QList<TPdfSourceData> areas = model.SourceList();
    const double buildMs = double(built.nsecsElapsed()) / 1e6;
    std::printf("areas kept %d of %zu, model built in %.1f ms\n", int(areas.size()), sizes.size(), buildMs);

    benchreport::TReport report("pdf_hotarea_bench");
    QImage view(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    for (double zoom : {1.0, 2.0, 4.0}) {
        layout.SetZoomParam(TPdfZoomParam{zoom, 0});
        layout.SetScrollY(0);
        benchreport::TSamples repaints;
        for (int round = 0; round <= rounds; ++round) {
            view.fill(Qt::white);
            QElapsedTimer timer;
            timer.start();
            QPainter painter(&view);
            for (TPdfSourceData& area : areas) {
                if (!layout.IsPageVisible(area.Page()))
                    continue;
                area.Paint(&painter, &layout);
            }
            painter.end();
            repaints.Add(double(timer.nsecsElapsed()) / 1e6);
        }
        benchreport::TSamples mutool;
        mutool.Add(MutoolMs(book, zoom));
        const std::string measure = "hostile hot-area repaint, zoom " + benchreport::Figure(zoom);
        // The goal is on our worst repaint; mutool drawing the same page is shown beside it.
        report.Compare(measure, "ms", "mutool draw", repaints, mutool, {{benchreport::TGoal::MaxAtMost, kGoalMs}});
    }
    return report.Finish();
}
