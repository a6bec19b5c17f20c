#pragma once

#include <QString>
#include <QVariant>

class QWebEnginePage;

// Reads what a test page keeps in window.results, through runJavaScript.
class TWebPageProbe
{
public:
    // The value of a script expression, waiting for it at most timeoutMs.
    static QVariant Evaluate(QWebEnginePage* page, const QString& expression, int timeoutMs = 10000);
    // Polls until window.results[key] is defined; its value, or an invalid QVariant.
    static QVariant WaitResult(QWebEnginePage* page, const QString& key, int timeoutMs = 10000);
};
