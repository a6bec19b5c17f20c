// viewer_bench [--runs N]: times the player page's viewers and prints min/median/max against their
// goals; a viewer that does not show in time counts as a failure. Exits non-zero when a row is
// invalid (Flash rows without a display or Ruffle, too) or a goal is missed.
//   image: a local 12000 x 10000 colour JPEG from Play to shown (goal: median <= 2 s)
//   flash: the first movie to its first frame in a new plug-in (<= 2 s), the next one (<= 0.3 s);
//          needs Xvfb (xvfb-run) and Ruffle unpacked in the build's program folder
//   office: a 10-page .docx from openDocument to shown with a fresh LibreOffice profile (<= 4 s),
//          and soffice alone on the same file beside it
#include "app/TCommonApp.h"
#include "bench/BenchReport.h"
#include "platform/Paths.h"
#include "platform/qt/FlashControl.h"
#include "player/TFlashPlayer.h"
#include "player/TImageViewManager.h"
#include "player/TOfficeAppManager.h"
#include "player/TZavFlashPlayerWidget.h"
#include "player/TZavImageViewerWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One report for the whole program, created on first use, so that the separate benches can add
// rows and main can finish them together.
benchreport::TReport& Rows()
{
    static benchreport::TReport report("viewer_bench");
    return report;
}

benchreport::TSamples Samples(const std::vector<double>& values)
{
    benchreport::TSamples samples;
    for (const double value : values)
        samples.Add(value);
    return samples;
}

// Runs the event loop until done or timeoutMs; the elapsed ms, or -1 on time-out.
double Until(const std::function<bool()>& done, int timeoutMs)
{
    // The condition is tested before the time, so one that already holds returns at once, and one
    // that comes true during the last pass still counts. The limit is checked only between passes:
    // a handler that blocks for long can overrun it.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return timer.nsecsElapsed() / 1e6;
}

// Adds a row whose goal is on the median, so a single slow run does not miss it.
void Report(const char* what, const std::vector<double>& ms, double goalMs)
{
    Rows().Value(what, "ms", Samples(ms), {{benchreport::TGoal::MedianAtMost, goalMs}});
}

// Paints a diagonal gradient and saves it at quality 85. The seed shifts two colour channels by 40
// a step: seed 0 gives red 30 and blue 40, seed 1 gives 70 and 80. Seeds above 5 would leave the 0
// to 255 range. The uncompressed image takes 12000 x 10000 x 3 bytes, about 360 MB.
bool BigJpeg(const QString& path, int seed)
{
    QImage image(12000, 10000, QImage::Format_RGB888);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 12000, 10000);
    gradient.setColorAt(0, QColor(30 + seed * 40, 90, 200));
    gradient.setColorAt(1, QColor(240, 160, 40 + seed * 40));
    painter.fillRect(image.rect(), gradient);
    // Ends painting before the image is read for saving.
    painter.end();
    return image.save(path, "JPEG", 85);
}

void BenchImage(const QString& work, int runs)
{
    const QString a = QDir(work).filePath(QStringLiteral("big_a.jpg"));
    const QString b = QDir(work).filePath(QStringLiteral("big_b.jpg"));
    if (!BigJpeg(a, 0) || !BigJpeg(b, 1)) {
        Rows().Invalid("image: 12000x10000 JPEG to shown", "the JPEGs could not be written");
        return;
    }
    QStackedWidget stack;
    // The stack is the parent and deletes the viewer when it goes out of scope.
    auto* viewer = new TZavImageViewerWidget(&stack);
    stack.addWidget(viewer);
    stack.resize(1000, 747);
    stack.show();
    std::vector<double> times;
    // Even runs play the first file and odd runs the second, so that consecutive runs never ask
    // for the picture already on show.
    for (int i = 0; i < runs; ++i) {
        viewer->Play(i % 2 ? b : a, 0);
        times.push_back(Until([] { return TImageViewManager::Instance()->IsLoaded(); }, 30000));
    }
    Report("image: 12000x10000 JPEG to shown", times, 2000);
}

// Has the script write a movie of one colour and waits for it; returns its path, or an empty
// string when python3 cannot be started or the script fails.
QString Movie(const QString& work, const char* colour)
{
    const QString path = QDir(work).filePath(QLatin1String(colour) + QStringLiteral(".swf"));
    const QString script = QStringLiteral(TAVELO_SOURCE_DIR "/tests/fixtures/make_swf.py");
    return QProcess::execute(QStringLiteral("python3"),
                             {script, path, QStringLiteral("--colour"), QLatin1String(colour)})
                   == 0
               ? path
               : QString();
}

// Plays the movie and waits up to 20 s for the control's Started signal; -1 when there is no
// control or the signal does not come. The control is fetched after Play, and only a Started sent
// after the connection is made counts.
double FirstFrame(TZavFlashPlayerWidget* flash, const QString& movie)
{
    flash->Play(movie, 0);
    platform::IFlashControl* control = flash->Player()->Control();
    if (!control)
        return -1;
    bool started = false;
    QObject::connect(control, &platform::IFlashControl::Started, [&started] { started = true; });
    return Until([&started] { return started; }, 20000);
}

void BenchFlash(const QString& work, int runs)
{
    // Without an X11 display or the unpacked Ruffle, the bench adds an invalid row instead of
    // times and returns, so the office bench still runs.
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || !QFile::exists(QStringLiteral(TAVELO_PROGRAM_DIR "/resources/flash/ruffle/ruffle.js"))) {
        Rows().Invalid("flash: movie to first frame", "needs a display (xvfb-run) and Ruffle unpacked");
        return;
    }
    std::vector<double> first;
    std::vector<double> next;
    for (int i = 0; i < runs; ++i) {
        // A new stack and widget in each run make the first movie start from nothing every time;
        // the second movie then reuses the same widget, which is the difference between the two
        // rows. The movies are generated as arguments, before FirstFrame begins to measure.
        QStackedWidget stack;
        auto* flash = new TZavFlashPlayerWidget(&stack);
        stack.addWidget(flash);
        stack.resize(640, 480);
        stack.show();
        first.push_back(FirstFrame(flash, Movie(work, "ff0000")));
        next.push_back(FirstFrame(flash, Movie(work, "00ff00")));
    }
    Report("flash: first movie to first frame", first, 2000);
    Report("flash: next movie to first frame", next, 300);
}

// The yardstick for the office row: one headless conversion to PDF, timed from process start to
// exit. The profile is deleted first, so each call includes the set-up of a new one. Returns -1 on
// any exit code but 0.
double SofficeAlone(const QString& work, const QString& docx)
{
    const QString profile = QDir(work).filePath(QStringLiteral("alone-profile"));
    QDir(profile).removeRecursively();
    QElapsedTimer timer;
    timer.start();
    const int code = QProcess::execute(
        QStringLiteral("soffice"),
        {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
         QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
         QStringLiteral("pdf"), QStringLiteral("--outdir"), work, docx});
    return code == 0 ? timer.nsecsElapsed() / 1e6 : -1;
}

void BenchOffice(const QString& work, int runs)
{
    if (QProcess::execute(QStringLiteral("python3"),
                          {QStringLiteral(TAVELO_SOURCE_DIR "/tests/fixtures/make_office_docs.py"), work,
                           QStringLiteral("--pages"), QStringLiteral("10")})
        != 0) {
        Rows().Invalid("office: 10-page .docx to shown", "the fixture could not be made");
        return;
    }
    // The bytes are read once for openDocument; soffice gets the same document by its path.
    QFile file(QDir(work).filePath(QStringLiteral("words.docx")));
    file.open(QIODevice::ReadOnly);
    const QByteArray docx = file.readAll();
    const QString profile = QString::fromStdString(platform::PrivateRuntimeDir()) + QStringLiteral("/office/profile");
    TOfficeAppManager* manager = TOfficeAppManager::Instance();
    // A plain label stands in for the PDF view, so drawing the pages is not part of the measured
    // time.
    manager->SetPdfWidgetFactory([](const QString& path, QWidget* parent) { return new QLabel(path, parent); });
    std::vector<double> shown;
    std::vector<double> alone;
    for (int i = 0; i < runs; ++i) {
        // The server is closed before its profile is deleted, so that the next open has to start
        // both anew.
        manager->closeAllServer();
        QDir(profile).removeRecursively();
        bool finished = false;
        // Kept so that it can be cut at the end of the pass: the lambda refers to a variable of
        // this pass, which a later signal must not touch.
        auto connection = QObject::connect(manager, &TOfficeAppManager::DocumentFinished,
                                           [&finished] { finished = true; });
        QElapsedTimer timer;
        timer.start();
        const bool started = manager->openDocument(docx, QStringLiteral("docx"));
        const bool done = started && Until([&finished] { return finished; }, 60000) >= 0;
        // Finishing is not enough, as a document can finish without being shown; any state but
        // Shown counts as a failure. The timer was started before openDocument, so the time of
        // that call is included.
        shown.push_back(done && manager->Window()->State() == TOfficeDocumentWindow::Shown ? timer.nsecsElapsed() / 1e6
                                                                                           : -1);
        QObject::disconnect(connection);
        alone.push_back(SofficeAlone(work, file.fileName()));
    }
    // The loop closes servers only at the start of a pass, so the one from the last pass is closed
    // here.
    manager->closeAllServer();
    Rows().Compare("office: 10-page .docx to shown, new profile", "ms", "soffice alone, new profile", Samples(shown),
                   Samples(alone), {{benchreport::TGoal::MedianAtMost, 4000}});
}

} // namespace

int main(int argc, char** argv)
{
    // Falls back to offscreen only when neither a platform nor a display is given; BenchFlash then
    // finds a platform other than xcb and reports its row as invalid. It has to come before
    // QApplication.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TAVELO_TEST_PROGRAM_DIR"))
        qputenv("TAVELO_TEST_PROGRAM_DIR", TAVELO_PROGRAM_DIR);
    platform::RegisterFlashScheme();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runsAt = args.indexOf(QStringLiteral("--runs"));
    // Without the option, or with it as the last argument, there are 5 runs. Text that is no
    // number converts to 0 and is raised to 1, as is "--runs 0".
    const int runs = runsAt >= 0 && runsAt + 1 < args.size() ? qMax(1, args.at(runsAt + 1).toInt()) : 5;
    QTemporaryDir work;
    QDir().mkpath(TCommonApp::Instance()->GetTempDir());
    BenchImage(work.path(), runs);
    BenchFlash(work.path(), runs);
    BenchOffice(work.path(), runs);
    // Done while the application object still exists, since that goes only when main returns.
    TOfficeAppManager::Shutdown();
    return Rows().Finish();
}
