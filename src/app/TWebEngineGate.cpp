/*
 * Works out from the process's rights, environment and arguments whether the web engine can start.
 * Refusal is a pure decision on the values passed in; Check feeds it the real ones, stores the
 * answer and reports a refusal.
 */
#include "app/TWebEngineGate.h"

#include "app/TCommonApp.h"
#include "platform/DebugOutput.h"
#include "platform/ProcessIdentity.h"

#include <QDebug>

QString TWebEngineGate::Refusal(bool elevated, const QString& disableSandbox, const QString& chromiumFlags,
                                const QStringList& arguments)
{
    // Only "1" counts, with blanks around it ignored; "true" does not.
    if (!elevated || disableSandbox.trimmed() == QLatin1String("1"))
        return QString();
    const QString noSandbox = QStringLiteral("--no-sandbox");
    // Compared as a whole word, so a longer switch that merely begins with this text does not
    // match.
    if (arguments.contains(noSandbox) || chromiumFlags.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(noSandbox))
        return QString();
    return QObject::tr("the embedded web engine cannot run as root. Start Tavelo as a normal user. To run the "
                       "engine without its sandbox, set QTWEBENGINE_DISABLE_SANDBOX=1.");
}

QString TWebEngineGate::Check(const QStringList& arguments)
{
    const QString refusal = Refusal(platform::RunsElevated(), qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX"),
                                    qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"), arguments);
    // Stored when empty too, so the store holds the outcome of this check in either case.
    TCommonApp::Instance()->SetWebEngineRefusal(refusal);
    if (!refusal.isEmpty()) {
        const QString line = QStringLiteral("Tavelo: web pages and Flash items are disabled: ") + refusal;
        platform::DebugOutput(line.toStdString());
        qWarning().noquote() << "TWebEngineGate::Check" << line;
    }
    return refusal;
}
