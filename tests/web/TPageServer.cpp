/*
 * Answers HTTP requests from a local folder and keeps a record of each. A new connection gets its
 * own read handler, which gathers bytes until the headers and the announced body are complete,
 * records the request, writes the answer and closes the connection. Start must succeed before
 * Origin gives a usable address, as the port is chosen by the system. Everything runs on signals,
 * so the owner's thread needs a running event loop.
 */
#include "tests/web/TPageServer.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

TPageServer::TPageServer(const QString& folder, QObject* parent) : QObject(parent), m_folder(folder)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this]() { OnConnection(&m_server); });
    connect(&m_server6, &QTcpServer::newConnection, this, [this]() { OnConnection(&m_server6); });
}

bool TPageServer::Start()
{
    // Port 0 lets the system pick a free one, so that parallel runs do not collide.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString TPageServer::Origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

void TPageServer::OnConnection(QTcpServer* server)
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TPageServer::OnReadyRead(QTcpSocket* socket)
{
    // A request can arrive in pieces; the part read so far waits in a property of its socket.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    TRecord record;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    record.method = first.value(0);
    record.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            record.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    const int length = record.headers.value("content-length").toInt();
    // The four bytes are the blank line's "\r\n\r\n": headers ending at 100 with a length of 20
    // need 124 bytes. A missing length counts as 0.
    if (buffer.size() < end + 4 + length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    record.body = buffer.mid(end + 4, length);
    socket->setProperty("buffer", QByteArray());
    m_records.append(record);
    socket->write(Answer(record));
    // The socket closes only after the pending answer is written, and is then deleted through its
    // disconnected signal.
    socket->disconnectFromHost();
}

QByteArray TPageServer::Answer(const TRecord& record) const
{
    QByteArray path = record.path;
    const int query = path.indexOf('?');
    if (query >= 0)
        path = path.left(query);
    QByteArray type = "text/html; charset=utf-8";
    QByteArray extra;
    QByteArray body;
    if (path == "/attachment") {
        type = "application/octet-stream";
        extra = "Content-Disposition: attachment; filename=\"goods.bin\"\r\n";
        body = QByteArray(4096, 'x');
    } else {
        const QString name = path == "/" ? QStringLiteral("index.html") : QString::fromUtf8(path.mid(1));
        // Only files directly in the folder are served: a name with ".." or a further slash gets a
        // 404.
        if (name.contains(QLatin1String("..")) || name.contains(QLatin1Char('/'))) {
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        QFile file(QDir(m_folder).filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        body = file.readAll();
    }
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n" + extra + "Cache-Control: no-store\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
