// Renders the image viewer in its states to PNG files: render_image_viewer [--out DIR]
#include "tools/imageviewer/ImageViewerShots.h"
#include "tools/rendersupport/TRenderSetUp.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    TRenderSetUp::SetUp(app);
    const QStringList args = app.arguments();
    const int outAt = args.indexOf(QStringLiteral("--out"));
    const QString out = outAt >= 0 && outAt + 1 < args.size() ? args.at(outAt + 1) : QStringLiteral(".");
    QDir().mkpath(out);
    return RenderImageViewerShots(out) ? 0 : 1;
}
