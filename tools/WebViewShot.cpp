// Renders the shop view showing a local page to a PNG file:
//   web_view_shot <page.html> <out.png> [width height]
// The page is served on loopback as the shop's own origin, so the bridge answers it.
// Run under a display (xvfb-run); as root the engine needs QTWEBENGINE_DISABLE_SANDBOX=1.
#include "app/TCommonApp.h"
#include "web/TWebEngineView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>

namespace {

// Answers every request with the one page.
void ServePage(QTcpServer& server, const QByteArray& page)
{
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, page]() {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, page]() {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                              + QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

} // namespace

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
    QTcpServer server;
    ServePage(server, pageFile.readAll());
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    // The tool's own data root has no server.ini copied from a default: it writes the address.
    QSettings ini(QDir(TCommonApp::Instance()->GetConfigDir()).filePath(QStringLiteral("server.ini")),
                  QSettings::IniFormat);
    ini.setValue(QStringLiteral("url/homeserver"), QString(origin + QLatin1Char('/')));
    ini.sync();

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
    view.Load(QString(origin + QLatin1Char('/')));
    app.exec();
    return code;
}
