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
    struct TOptions
    {
        bool tls = false; // serve https with the test certificate (TlsCertFile)
        QString systemId; // the system identifier the ticket service expects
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
    // Every recorded request, oldest first; only those of one path when path is given.
    QJsonArray Requests(const QString& path = QString()) const;

    // A loopback port where nothing listens: connections to it are refused.
    static quint16 FreePort();

private:
    bool Control(const QByteArray& method, const QByteArray& action, const QByteArray& body);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
};
