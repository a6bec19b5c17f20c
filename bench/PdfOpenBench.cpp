// pdf_open_bench: times a generated 500-page book from the page view's Open to the first paint
// of page 1 with every block in, 20 opens each from the local file and from Debian's nginx-light
// on loopback, beside curl's fetch of the same file. Prints min/median/max in ms; an open that
// fails counts as a failure and makes the exit status non-zero.
#include "bench/BenchNginx.h"
#include "bench/BenchReport.h"
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfReaderWidget.h"
#include "tests/content/TContentFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
constexpr int kRounds = 20;

// Milliseconds from Open to the first complete paint; -1 when the book did not show.
double TimeOpen(TPdfReaderWidget& view, const QString& path)
{
    // Closing before the timer starts keeps the last book's teardown out of the measurement, and
    // IsOpen below then speaks for the new book.
    view.Close();
    QElapsedTimer timer;
    timer.start();
    view.Open(path);
    // This loop stands in for the event loop: opening goes on only while events are processed
    // here, and after 60 s the round is given up with -1.
    while (timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!view.IsOpen())
            continue;
        // repaint() paints before it returns, where update() would only queue a paint, so the
        // check that follows sees the state this very paint left. An incomplete view goes round
        // again to let more events in.
        view.repaint();
        if (view.Document()->IsViewComplete())
            return timer.nsecsElapsed() / 1e6;
    }
    return -1;
}

// Times one curl run including the start of its process, since the clock runs before start(). Like
// TimeOpen it gives milliseconds, or -1 on failure.
double TimeCurl(const QString& url, const QString& out)
{
    QElapsedTimer timer;
    timer.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), out, url});
    // waitForFinished is also false when curl could not be started, so that case, a timeout and a
    // non-zero exit all end as -1.
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

QJsonObject BookDescription()
{
    QJsonObject text{{QStringLiteral("x"), 72},
                     {QStringLiteral("y"), 700},
                     {QStringLiteral("size"), 14},
                     {QStringLiteral("text"), QStringLiteral("A page of the benchmark book\nwith two lines")}};
    QJsonObject page{
        {QStringLiteral("text"), QJsonArray{text}},
        {QStringLiteral("paths"), 40},
        {QStringLiteral("images"), QJsonArray{QJsonObject{{QStringLiteral("x"), 72},
                                                          {QStringLiteral("y"), 300},
                                                          {QStringLiteral("w"), 300},
                                                          {QStringLiteral("h"), 200},
                                                          {QStringLiteral("pixels"), QJsonArray{200, 130}}}}}};
    // One page is described and repeated, so the 500 pages share the same text, 40 paths and 200 x
    // 130 pixel image.
    return QJsonObject{{QStringLiteral("pages"), QJsonArray{page}}, {QStringLiteral("repeat"), 500}};
}
} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name when QApplication is constructed, so it must be set by now. A
    // platform the caller chose is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qEnvironmentVariableIsEmpty("TAVELO_SOURCE_DIR"))
        qputenv("TAVELO_SOURCE_DIR", TAVELO_SOURCE_PATH);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    // The book lies directly in the folder later handed to nginx, which is why the URL is just
    // /book.pdf.
    const QString book = folder.filePath(QStringLiteral("book.pdf"));
    benchreport::TReport report("pdf_open_bench");
    if (!TContentFixtures::MakePdf(book, BookDescription())) {
        report.Invalid("PDF open to page 1", "could not write the book");
        return report.Finish();
    }
    std::printf("book: 500 pages, %lld bytes\n", QFileInfo(book).size());
    TPdfReaderWidget view;
    view.resize(1000, 800);
    view.show();
    // An untimed first open: its result is dropped so that one-time start-up costs stay out of the
    // local samples.
    TimeOpen(view, book);
    benchreport::TSamples local;
    for (int i = 0; i < kRounds; ++i)
        local.Add(TimeOpen(view, book));
    report.Value("500-page book, local open to page 1", "ms", local);

    const int port = benchnginx::FreePort();
    // By now the local row is already in the report, so a server that does not start invalidates
    // the HTTP row alone.
    const pid_t nginx = benchnginx::Start(folder.path().toStdString(), port, 1);
    if (nginx < 0) {
        report.Invalid("500-page book, HTTP open to page 1", "nginx-light did not start");
        return report.Finish();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/book.pdf").arg(port);
    benchreport::TSamples http;
    benchreport::TSamples curl;
    // The two fetches alternate within a round, so a change in the machine's load falls on both
    // sides of the comparison.
    for (int i = 0; i < kRounds; ++i) {
        http.Add(TimeOpen(view, url));
        curl.Add(TimeCurl(url, folder.filePath(QStringLiteral("curl.pdf"))));
    }
    // The view lets go of the HTTP book while its server still runs; stopping nginx first would
    // leave an open book without its source.
    view.Close();
    benchnginx::Stop(nginx, folder.path().toStdString());
    report.Compare("500-page book, HTTP open to page 1", "ms", "curl fetch of the file", http, curl);
    return report.Finish();
}
