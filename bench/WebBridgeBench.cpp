// Times 1,000 JSgetLanguage round trips of a page script through the bridge: from the call to
// its SigNotifyJSgetLanguage in the page. Prints the median and the 95th percentile in ms.
// Goal: median under 2 ms. Run under a display (xvfb-run); as root with
// QTWEBENGINE_DISABLE_SANDBOX=1.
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
    times.sort(function (a, b) { return a - b; });
    window.bench = [times[499], times[949]];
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
    if (!server.StartAsShop())
        return 1;
    TWebEngineView view;
    view.resize(400, 300);
    view.show();
    int code = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &view, [&]() {
        view.Page()->runJavaScript(QStringLiteral("window.bench"), [&](const QVariant& value) {
            const QVariantList result = value.toList();
            if (result.size() != 2)
                return;
            std::printf("JSgetLanguage round trip over 1000 calls: median %.3f ms, 95th percentile %.3f ms\n",
                        result.at(0).toDouble(), result.at(1).toDouble());
            code = 0;
            app.quit();
        });
    });
    poll.start(200);
    QTimer::singleShot(120000, &app, &QApplication::quit);
    view.Load(server.Origin() + QLatin1Char('/'));
    app.exec();
    return code;
}
