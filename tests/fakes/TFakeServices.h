#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Starts the loopback stand-in for the maker's HTTP services (fake_services.py) for one test
// and steers it. Control calls block (plain sockets, no event loop), so they cannot deliver
// the test's pending replies behind its back. The server ends with this object, or with the
// test process, since it watches its standard input.
class TFakeServices
{
public:
    struct TOptions {
        bool tls = false; // serve https with the test certificate (TlsCertFile)
        QString systemId; // the system identifier the ticket service expects
        QString pagesDir; // web pages served under BaseUrl("home"), index.html at its base
    };

    TFakeServices();
    ~TFakeServices();
    TFakeServices(const TFakeServices&) = delete;
    TFakeServices& operator=(const TFakeServices&) = delete;

    bool Start(const TOptions& options);
    void Stop();

    quint16 Port() const { return m_port; }
    // "http://127.0.0.1:<port>" (https with TLS).
    QString Origin() const;
    // Base address of a service: "own", "open", "mon", "home", "isli" or "feedback".
    QString BaseUrl(const QString& service) const;
    // Writes the six server base addresses of server.ini, pointed at this server.
    void WriteServerUrls(const QString& serverIniPath) const;

    QString KeysDir() const;
    QString SignKeyFile() const; // PKCS#8 RSA 1024 private key, mode 0600
    QString SignPublicKeyFile() const;
    QString TlsCertFile() const;

    // Rules and records of the stand-in (see tavelo_fakes/rules.py). A rule is JSON text:
    // R"({"path": "/own/login", "headers": {"token": "t-2"}})".
    bool AddRule(const QByteArray& ruleJson);
    bool Reset();
    // The version service's replies: {"check": {systemName: reply}, "products": {product: reply}}.
    bool SetVersions(const QJsonObject& versions);
    // The account services' tables (see tavelo_fakes/services/account.py): {"users", "pens",
    // "records", "shops"}.
    bool SetAccounts(const QJsonObject& accounts);
    // Registers a file of the file service (see tavelo_fakes/services/files.py):
    // {"name", "size", "seed", "modes"}; it is served at BaseUrl("files") + "/" + name.
    bool AddFile(const QJsonObject& file);
    // The goods catalogue (see tavelo_fakes/services/goods.py): items in the service's reply form.
    bool SetGoods(const QJsonArray& goods);
    // The download service's goods (see tavelo_fakes/services/downloads.py): {goodsId: entry}.
    bool SetDownloads(const QJsonObject& downloads);
    // {"requests", "bytesSent", "hangups"} of one file; empty when it is unknown.
    QJsonObject FileStats(const QString& name);
    // The bytes the file service sends for size and seed (a replaced file: seed + 1000).
    static QByteArray FileContent(qint64 size, int seed);
    // Every recorded request, oldest first; only those of one path when path is given.
    QJsonArray Requests(const QString& path = QString()) const;

    // A loopback port where nothing listens: connections to it are refused.
    static quint16 FreePort();

private:
    bool Control(const QByteArray& method, const QByteArray& action, const QByteArray& body,
                 QByteArray* replyBody = nullptr);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
};
