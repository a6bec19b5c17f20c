#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

// Answers every loopback request with one page, and names that page's address the shop's home
// in server.ini of the program's data root, so the bridge answers it.
class TOnePageServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit TOnePageServer(const QByteArray& page);
    bool StartAsShop();
    QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    void OnConnection();

    QByteArray m_page;
};
