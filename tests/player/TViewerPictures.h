#pragma once

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the viewer tests read off a grabbed picture, and the movies they play.
namespace TViewerPictures {

// The share of pixels (every fourth in both directions) within a small distance of the colour.
inline double ShareOf(const QImage& image, QColor colour)
{
    int near = 0;
    int all = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = qAbs(pixel.red() - colour.red()) + qAbs(pixel.green() - colour.green())
                                 + qAbs(pixel.blue() - colour.blue());
            near += distance < 60 ? 1 : 0;
            ++all;
        }
    }
    return all ? double(near) / all : 0;
}

// Writes a Flash movie by tests/fixtures/make_swf.py with its options; false when that fails.
inline bool MakeMovie(const QString& path, const QStringList& options = {})
{
    const QString python = qEnvironmentVariable("TAVELO_PYTHON3", QStringLiteral("python3"));
    const QString script = qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/make_swf.py");
    QProcess make;
    make.start(python, QStringList{script, path} + options);
    return make.waitForFinished(20000) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
}

} // namespace TViewerPictures
