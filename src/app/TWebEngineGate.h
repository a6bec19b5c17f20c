#pragma once

#include <QString>
#include <QStringList>

// Whether the embedded web engine may start in this process. Run as root, the engine refuses to
// start without its sandbox switch and ends the whole process at the first web page; the program
// then runs without web views (the shop page and Flash items say why) instead of vanishing.
class TWebEngineGate
{
public:
    // The reason in words, empty when the engine can run: elevated without
    // QTWEBENGINE_DISABLE_SANDBOX=1 and without "--no-sandbox" in the arguments or in
    // QTWEBENGINE_CHROMIUM_FLAGS.
    static QString Refusal(bool elevated, const QString& disableSandbox, const QString& chromiumFlags,
                           const QStringList& arguments);
    // Decides for this process before any web view exists. A refusal goes to standard error and
    // the log and is kept as TCommonApp's web-engine refusal; returns it.
    static QString Check(const QStringList& arguments);
};
