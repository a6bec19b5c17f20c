#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

// A tiny loopback HTTP server for the engine tests: serves the files of one folder ("/" is
// index.html), a few answers of its own, and records each request's path and headers.
class TPageServer : public QObject
{
    Q_OBJECT
public:
    struct TRecord {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    explicit TPageServer(const QString& folder, QObject* parent = nullptr);
    bool Start();
    quint16 Port() const { return m_server.serverPort(); }
    QString Origin() const;
    QList<TRecord> Records() const { return m_records; }
    void ClearRecords() { m_records.clear(); }

private:
    void OnConnection(QTcpServer* server);
    void OnReadyRead(QTcpSocket* socket);
    QByteArray Answer(const TRecord& record) const;

    QString m_folder;
    QTcpServer m_server;
    QTcpServer m_server6; // the same port on ::1, where "localhost" may go first
    QList<TRecord> m_records;
};
