#pragma once

#include "tests/ui/TReviewProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

// Runs the review program the variable names ("PROGRAM --out DIR") with TAVELO_LOOK_CHECK set, so
// that it checks every shot it writes. Empty when it ends with 0, wrote pictures and found nothing;
// else the look problems it wrote, or what went wrong.
inline QString RunLookChecked(const QString& variable, int timeoutMs = 240000)
{
    const QString program = qEnvironmentVariable(qPrintable(variable));
    if (!QFileInfo(program).isExecutable())
        return QStringLiteral("no program in ") + variable;
    QTemporaryDir out;
    QProcess render;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVELO_LOOK_CHECK"), QStringLiteral("1"));
    render.setProcessEnvironment(environment);
    const QString ended = RunToEnd(render, program, out.path(), timeoutMs);
    if (!ended.isEmpty())
        return ended;
    const QString errors = QString::fromUtf8(render.readAllStandardError());
    QStringList looks;
    for (const QString& line : errors.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("look: ")))
            looks << line;
    }
    if (!looks.isEmpty())
        return looks.join(QLatin1Char('\n'));
    if (render.exitStatus() != QProcess::NormalExit || render.exitCode() != 0)
        return QStringLiteral("exit code %1\n").arg(render.exitCode()) + errors.right(2000);
    if (QDir(out.path()).entryList({QStringLiteral("*.png")}).isEmpty())
        return QStringLiteral("no pictures");
    return QString();
}
