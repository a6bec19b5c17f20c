/*
 * Asks xdg-mime in a child process and blocks the calling thread until it answers or a wait runs
 * out.
 */
#include "platform/qt/SchemeHandler.h"

#include <QProcess>
#include <QRegularExpression>

namespace platform {

bool HasSchemeHandler(const QString& scheme)
{
    // Upper case is refused too: "HTTP" gives false without starting a process.
    static const QRegularExpression kScheme(QStringLiteral("^[a-z][a-z0-9+.-]*$"));
    if (!kScheme.match(scheme).hasMatch())
        return false;
    QProcess process;
    process.start(QStringLiteral("xdg-mime"),
                  {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
    if (!process.waitForStarted(2000))
        return false;
    if (!process.waitForFinished(2000)) {
        process.kill();
        // Collects the killed child here, before the QProcess is destroyed while still running.
        process.waitForFinished(1000);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
           && !process.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace platform
