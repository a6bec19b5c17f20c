// Renders the shop view showing a local page to a PNG file:
//   web_view_shot <page.html> <out.png> [width height]
// The page is served on loopback as the shop's own origin, so the bridge answers it.
// Run under a display (xvfb-run); as root the engine needs QTWEBENGINE_DISABLE_SANDBOX=1.
#include "tools/TOnePageServer.h"
#include "web/TWebEngineView.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: web_view_shot <page.html> <out.png> [width height]\n");
        return 2;
    }
    QFile pageFile(args.at(1));
    if (!pageFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    TOnePageServer server(pageFile.readAll());
    if (!server.StartAsShop())
        return 1;
    TWebEngineView view;
    view.resize(args.size() >= 5 ? args.at(3).toInt() : 1000, args.size() >= 5 ? args.at(4).toInt() : 700);
    view.show();
    int code = 1;
    QObject::connect(&view, &TWebView::LoadFinished, &view, [&](bool ok) {
        // Let the page's scripts answer and paint before the grab.
        QTimer::singleShot(1000, &view, [&, ok]() {
            code = ok && view.grab().save(args.at(2)) ? 0 : 1;
            app.quit();
        });
    });
    QTimer::singleShot(30000, &app, &QApplication::quit);
    view.Load(server.Origin() + QLatin1Char('/'));
    app.exec();
    return code;
}
