#pragma once

#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// One run of a render program of tools/ ("PROGRAM --out DIR"), checked as its test wants it: it
// ends with status 0 and each named picture decodes and is not of one colour.
namespace TRenderRun {

// Every third pixel in both directions equals the first.
inline bool IsUniform(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            if (image.pixel(x, y) != first)
                return false;
        }
    }
    return true;
}

// An empty text when all is well, else what went wrong.
inline QString Check(const QString& program, const QStringList& pictures, int timeoutMs,
                     QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
{
    QTemporaryDir out;
    QProcess tool;
    tool.setProcessChannelMode(channels);
    tool.start(program, {QStringLiteral("--out"), out.path()});
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(5000);
        return QStringLiteral("did not finish");
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QStringLiteral("exit code %1").arg(tool.exitCode());
    for (const QString& name : pictures) {
        const QImage image(out.filePath(name));
        if (image.isNull())
            return name + QStringLiteral(" does not decode");
        if (IsUniform(image))
            return name + QStringLiteral(" is of one colour");
    }
    return QString();
}

} // namespace TRenderRun
