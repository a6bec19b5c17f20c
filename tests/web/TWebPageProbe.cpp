/*
 * Turns the web page's asynchronous script calls into blocking ones for tests. Evaluate runs an
 * expression and spins a local event loop until the value or the time limit comes; WaitResult
 * repeats it on an entry of window.results until that is set. An invalid QVariant stands for no
 * result in time.
 */
#include "tests/web/TWebPageProbe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>

#include <memory>

QVariant TWebPageProbe::Evaluate(QWebEnginePage* page, const QString& expression, int timeoutMs)
{
    QEventLoop loop;
    auto result = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    page->runJavaScript(expression, [result, done, &loop](const QVariant& value) {
        *result = value;
        *done = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // If the answer came already, quit had no loop to end and exec would wait for the timer.
    if (!*done)
        loop.exec();
    return *result;
}

QVariant TWebPageProbe::WaitResult(QWebEnginePage* page, const QString& key, int timeoutMs)
{
    const QString expression =
        QStringLiteral("(window.results && window.results['%1'] !== undefined) ? window.results['%1'] : '<none>'")
            .arg(key);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const QVariant value = Evaluate(page, expression, timeoutMs);
        // Compared as text: QVariant would read "<none>" as the boolean true.
        if (value.isValid() && !(value.type() == QVariant::String && value.toString() == QLatin1String("<none>")))
            return value;
        // Pauses 50 ms in an event loop rather than a sleep, so that events are still handled.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return QVariant();
}
