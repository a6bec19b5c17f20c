// Times 1,000 JSgetLanguage round trips of a page script through the bridge: from the call to
// its SigNotifyJSgetLanguage in the page. Prints min/median/max in ms. Goal: median under 2 ms;
// the exit status is non-zero when it is missed or the page never finished. Run under a display
// (xvfb-run); as root with QTWEBENGINE_DISABLE_SANDBOX=1.
#include "bench/BenchReport.h"
#include "tools/TOnePageServer.h"
#include "web/TWebEnginePage.h"
#include "web/TWebEngineView.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

const char kPage[] = R"(<!doctype html><html><head><meta charset="utf-8">
<script src="qrc:///qtwebchannel/qwebchannel.js"></script></head><body><script>
window.bench = null;
new QWebChannel(qt.webChannelTransport, function (channel) {
  var bridge = channel.objects.jsAccessObject, times = [], start = 0;
  bridge.SigNotifyJSgetLanguage.connect(function () {
    times.push(performance.now() - start);
    if (times.length < 1000) { start = performance.now(); bridge.JSgetLanguage(); return; }
    window.bench = times;
  });
  start = performance.now();
  bridge.JSgetLanguage();
});
</script></body></html>)";

} // namespace

int main(int argc, char** argv)
{
    // The bridge logs every call; the bench times the bridge, not the console.
    qputenv("QT_LOGGING_RULES", "*.info=false;*.debug=false");
    QApplication app(argc, argv);
    TOnePageServer server(kPage);
    benchreport::TReport report("web_bridge_bench");
    const char* const kMeasure = "JSgetLanguage round trip through the bridge";
    if (!server.StartAsShop()) {
        report.Invalid(kMeasure, "the page server did not start");
        return report.Finish();
    }
    TWebEngineView view;
    view.resize(400, 300);
    view.show();
    benchreport::TSamples times;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &view, [&]() {
        view.Page()->runJavaScript(QStringLiteral("window.bench"), [&](const QVariant& value) {
            const QVariantList result = value.toList();
            if (result.size() != 1000 || !times.values.empty())
                return;
            for (const QVariant& ms : result)
                times.Add(ms.toDouble());
            app.quit();
        });
    });
    poll.start(200);
    QTimer::singleShot(120000, &app, &QApplication::quit);
    view.Load(server.Origin() + QLatin1Char('/'));
    app.exec();
    if (times.values.empty())
        report.Invalid(kMeasure, "the page did not finish its 1000 calls within 120 s");
    else
        report.Value(kMeasure, "ms", times, {{benchreport::TGoal::MedianAtMost, 2}});
    return report.Finish();
}
