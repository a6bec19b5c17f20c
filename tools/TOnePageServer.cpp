/*
 * Serves one fixed page over loopback, whatever is asked for, and writes its own address into the
 * program's settings as the home server. StartAsShop has to listen before it writes, because the
 * address contains the port obtained there.
 */
#include "tools/TOnePageServer.h"

#include "app/TCommonApp.h"

#include <QDir>
#include <QSettings>
#include <QTcpSocket>

TOnePageServer::TOnePageServer(const QByteArray& page) : m_page(page)
{
    connect(this, &QTcpServer::newConnection, this, &TOnePageServer::OnConnection);
}

bool TOnePageServer::StartAsShop()
{
    // Port 0 lets the system pick a free port.
    if (!listen(QHostAddress::LocalHost, 0))
        return false;
    // The program's own data root has no server.ini copied from a default: the address is written.
    QSettings ini(QDir(TCommonApp::Instance()->GetConfigDir()).filePath(QStringLiteral("server.ini")),
                  QSettings::IniFormat);
    ini.setValue(QStringLiteral("url/homeserver"), QString(Origin() + QLatin1Char('/')));
    // Writing now makes a failure show in the status returned below.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

void TOnePageServer::OnConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                          + QByteArray::number(m_page.size()) + "\r\nConnection: close\r\n\r\n" + m_page);
            // The socket closes only after the pending bytes are written.
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}
