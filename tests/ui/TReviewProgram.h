#pragma once

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// Starts "PROGRAM --out DIR" and waits for its end (killing it after the time). Empty when it
// ended, else what went wrong.
inline QString RunToEnd(QProcess& render, const QString& program, const QString& out, int timeoutMs)
{
    render.start(program, {QStringLiteral("--out"), out});
    if (!render.waitForStarted())
        return QStringLiteral("the program did not start");
    if (!render.waitForFinished(timeoutMs)) {
        render.kill();
        render.waitForFinished();
        return QStringLiteral("the program did not end");
    }
    return QString();
}

// Runs the page review program the variable names ("PROGRAM --out DIR") and checks that it ends with
// 0 and writes every named picture, at least 101 pixels wide. Empty when all is well, else what
// went wrong.
inline QString RunReviewProgram(const char* variable, const QStringList& pictures, int timeoutMs,
                                QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
{
    const QString program = qEnvironmentVariable(variable);
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("no program in ") + QLatin1String(variable);
    QTemporaryDir out;
    QProcess render;
    render.setProcessChannelMode(channels);
    const QString ended = RunToEnd(render, program, out.path(), timeoutMs);
    if (!ended.isEmpty())
        return ended;
    if (render.exitCode() != 0)
        return QStringLiteral("exit code %1").arg(render.exitCode());
    for (const QString& name : pictures) {
        const QImage image(out.filePath(name + QStringLiteral(".png")));
        if (image.isNull() || image.width() <= 100)
            return name + QStringLiteral(" is missing or too small");
    }
    return QString();
}
