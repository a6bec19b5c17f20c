// Renders the image viewer fitted, at 100 %, loading and failed into out; false when one failed.
#include "tools/imageviewer/ImageViewerShots.h"

#include "app/TCommonApp.h"
#include "player/TImageView.h"
#include "player/TImageViewManager.h"
#include "player/TZavImageFrame.h"
#include "player/TZavImageViewerWidget.h"
#include "tools/rendersupport/TRenderSetUp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace {

// Runs the event loop until done holds for the shared image manager or 10 s have passed. done is a
// plain function pointer, so the lambdas handed in cannot capture anything.
bool WaitFor(bool (*done)(TImageViewManager*))
{
    QElapsedTimer timer;
    timer.start();
    while (!done(TImageViewManager::Instance()) && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a state reached in the last pass still counts although
    // the time is up.
    return done(TImageViewManager::Instance());
}

// The width goes into the file name (sample_1600.png, sample_600.png), so two samples in one
// folder must differ in width or the later one overwrites the earlier.
QString SampleImage(const QString& folder, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(40, 90, 200));
    gradient.setColorAt(1, QColor(240, 160, 40));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(image.rect().adjusted(40, 40, -40, -40));
    // The painter has to let go of the image before it is saved.
    painter.end();
    const QString path = QDir(folder).filePath(QStringLiteral("sample_%1.png").arg(size.width()));
    image.save(path);
    return path;
}

bool Save(QWidget* widget, const QString& out, const char* name)
{
    return TRenderSetUp::Save(widget, QDir(out).filePath(QLatin1String(name)));
}

} // namespace

bool RenderImageViewerShots(const QString& out)
{
    QDir().mkpath(TCommonApp::Instance()->GetTempDir());
    // Declared before the stack and so removed after it: the samples outlive the viewer that reads
    // them.
    QTemporaryDir work;
    QStackedWidget stack;
    auto* viewer = new TZavImageViewerWidget(&stack);
    stack.addWidget(viewer);
    stack.resize(1000, 747);
    stack.show();
    bool ok = true;
    // 1600 x 1200 is larger than the 1000 x 747 stack, so the picture has to be scaled down; the
    // 600 x 400 one below fits as it is.
    viewer->Play(SampleImage(work.path(), QSize(1600, 1200)), 0);
    // ok stands last in the chain, so an earlier failure does not keep this picture from being
    // made.
    ok = WaitFor([](TImageViewManager* m) { return m->IsLoaded(); }) && Save(&stack, out, "image_viewer_fitted.png")
         && ok;
    viewer->Play(SampleImage(work.path(), QSize(600, 400)), 0);
    ok = WaitFor([](TImageViewManager* m) { return m->IsLoaded(); }) && Save(&stack, out, "image_viewer_actual.png")
         && ok;
    viewer->Play(QStringLiteral("http://127.0.0.1:9/never.png"), 0);
    // No wait here: the shot is taken straight after Play, while the load is still under way.
    ok = Save(&stack, out, "image_viewer_loading.png") && ok;
    // Nothing writes missing.png into the work folder, so this load can only end as failed.
    viewer->Play(QDir(work.path()).filePath(QStringLiteral("missing.png")), 0);
    ok = WaitFor([](TImageViewManager* m) { return m->IsFailed(); }) && Save(&stack, out, "image_viewer_failed.png")
         && ok;
    return ok;
}
