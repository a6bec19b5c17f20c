/*
 * Runs a Python server as a child process and talks to it over loopback. Start() launches the
 * script and learns the port from the line it prints; the URL helpers and the control calls build
 * on that port and on the TLS choice stored there, so they make sense only after a successful
 * Start(). The setters and FileStats() go through Control(), one new connection per call, while
 * Requests() reads the record file straight from the temporary folder. FileContent() and
 * FreePort() are static and need no server.
 */
#include "tests/fakes/TFakeServices.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>

namespace {
// Applies separately to launching the process and to each wait for more of its first output line.
constexpr int kStartMs = 20000;
// Bounds the connection set-up and then each silent spell while a reply is read, not the exchange
// as a whole.
constexpr int kControlMs = 10000;

QString ScriptPath()
{
    return QStringLiteral(TAVELO_FAKES_DIR "/fake_services.py");
}
} // namespace

TFakeServices::TFakeServices() = default;

TFakeServices::~TFakeServices()
{
    Stop();
}

bool TFakeServices::Start(const TOptions& options)
{
    // A second Start() without Stop() is refused, because one object holds one process and one
    // port.
    if (!m_dir.isValid() || m_process.state() != QProcess::NotRunning)
        return false;
    // Kept for later calls: Origin() picks the scheme by it and Control() the kind of socket.
    m_tls = options.tls;
    // Port 0 leaves the choice to the server, which reports it in its READY line, so tests running
    // side by side do not compete for a fixed number.
    QStringList args{ScriptPath(),
                     QStringLiteral("--port"),
                     QStringLiteral("0"),
                     QStringLiteral("--keys-dir"),
                     KeysDir(),
                     QStringLiteral("--record"),
                     m_dir.filePath(QStringLiteral("records.jsonl")),
                     QStringLiteral("--watch-stdin")};
    if (!options.systemId.isEmpty())
        args << QStringLiteral("--system-id") << options.systemId;
    if (options.tls)
        args << QStringLiteral("--tls");
    if (!options.pagesDir.isEmpty())
        args << QStringLiteral("--pages") << options.pagesDir;
    // Errors go to the test's own output, which leaves standard output to the READY line read
    // below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(TAVELO_FAKES_PYTHON3), args);
    if (!m_process.waitForStarted(kStartMs))
        return false;
    // Output may arrive in pieces, so the loop waits until a whole line is there. It also ends
    // when the server exits or stays silent for kStartMs; the prefix check below then fails.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(kStartMs)) {
    }
    const QByteArray line = m_process.readLine().trimmed();
    if (!line.startsWith("READY ")) {
        Stop();
        return false;
    }
    // "READY 43125" gives 43125. Text that is no number, or one above 65535, converts to 0 and
    // makes Start() return false.
    m_port = static_cast<quint16>(line.mid(6).toUShort());
    return m_port != 0;
}

// May be called repeatedly: without a running process it returns at once, so the destructor can
// follow an explicit Stop().
void TFakeServices::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The server was started with --watch-stdin, so the closed channel tells it to end, as does
    // the signal that follows.
    m_process.closeWriteChannel();
    m_process.terminate();
    // A server that ignores both gets five seconds before it is killed; the second wait collects
    // the killed process.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    m_port = 0;
}

QString TFakeServices::Origin() const
{
    return (m_tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:"))
           + QString::number(m_port);
}

QString TFakeServices::BaseUrl(const QString& service) const
{
    return Origin() + QLatin1Char('/') + service;
}

void TFakeServices::WriteServerUrls(const QString& serverIniPath) const
{
    static const std::pair<const char*, const char*> kKeys[] = {
        {"taveloserver", "own"}, {"openserver", "open"}, {"monserver", "mon"},
        {"homeserver", "home"},  {"isliserver", "isli"}, {"feedbackserver", "feedback"}};
    QSettings ini(serverIniPath, QSettings::IniFormat);
    for (const auto& key : kKeys)
        ini.setValue(QLatin1String("url/") + QLatin1String(key.first), BaseUrl(QLatin1String(key.second)));
    // Puts the values on disk before returning, so a program started next finds them.
    ini.sync();
}

QString TFakeServices::KeysDir() const
{
    return m_dir.filePath(QStringLiteral("keys"));
}

QString TFakeServices::SignKeyFile() const
{
    return KeysDir() + QStringLiteral("/sign_key.pem");
}

QString TFakeServices::SignPublicKeyFile() const
{
    return KeysDir() + QStringLiteral("/sign_pub.pem");
}

QString TFakeServices::TlsCertFile() const
{
    return KeysDir() + QStringLiteral("/tls_cert.pem");
}

bool TFakeServices::AddRule(const QByteArray& ruleJson)
{
    return Control("POST", "rules", ruleJson);
}

bool TFakeServices::Reset()
{
    return Control("POST", "reset", QByteArray());
}

// Asks nothing of the server, so it works after Stop() too, as long as this object and its folder
// exist. No record file yet means an empty array.
QJsonArray TFakeServices::Requests(const QString& path) const
{
    QFile file(m_dir.filePath(QStringLiteral("records.jsonl")));
    QJsonArray records;
    if (!file.open(QIODevice::ReadOnly))
        return records;
    while (!file.atEnd()) {
        // A line that is not a complete JSON object parses to an empty one and is skipped by the
        // next check.
        const QJsonObject record = QJsonDocument::fromJson(file.readLine()).object();
        if (!record.isEmpty() && (path.isEmpty() || record.value(QStringLiteral("path")).toString() == path))
            records.append(record);
    }
    return records;
}

bool TFakeServices::SetVersions(const QJsonObject& versions)
{
    return Control("POST", "versions", QJsonDocument(versions).toJson(QJsonDocument::Compact));
}

bool TFakeServices::SetAccounts(const QJsonObject& accounts)
{
    return Control("POST", "accounts", QJsonDocument(accounts).toJson(QJsonDocument::Compact));
}

bool TFakeServices::AddFile(const QJsonObject& file)
{
    return Control("POST", "files", QJsonDocument(file).toJson(QJsonDocument::Compact));
}

bool TFakeServices::SetGoods(const QJsonArray& goods)
{
    // The array travels inside an object, {"goods": [...]}, whereas SetVersions() and
    // SetAccounts() send their object as it is.
    return Control("POST", "goods",
                   QJsonDocument(QJsonObject{{QStringLiteral("goods"), goods}}).toJson(QJsonDocument::Compact));
}

bool TFakeServices::SetDownloads(const QJsonObject& downloads)
{
    return Control("POST", "downloads",
                   QJsonDocument(QJsonObject{{QStringLiteral("downloads"), downloads}}).toJson(QJsonDocument::Compact));
}

QJsonObject TFakeServices::FileStats(const QString& name)
{
    QByteArray body;
    // The encoding keeps a name within one path segment: "a b.bin" becomes "a%20b.bin" and a slash
    // becomes "%2F". Any answer but 200 gives an empty object.
    if (!Control("GET", "files/" + QUrl::toPercentEncoding(name), QByteArray(), &body))
        return QJsonObject();
    return QJsonDocument::fromJson(body).object();
}

// Python's seeded generator makes the bytes, so equal size and seed give equal content. Blocks for
// up to a minute and returns an empty array when that is not enough.
QByteArray TFakeServices::FileContent(qint64 size, int seed)
{
    QProcess python;
    python.start(QStringLiteral(TAVELO_FAKES_PYTHON3),
                 {QStringLiteral("-c"),
                  QStringLiteral("import random,sys; sys.stdout.buffer.write(random.Random(%1).randbytes(%2))")
                      .arg(seed)
                      .arg(size)});
    if (!python.waitForFinished(60000))
        return QByteArray();
    return python.readAllStandardOutput();
}

quint16 TFakeServices::FreePort()
{
    // Listening on port 0 lets the system pick a free port; closing the probe releases it again. 0
    // is returned when listening fails.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// One HTTP/1.0 exchange over a blocking socket; true for a 200 answer.
bool TFakeServices::Control(const QByteArray& method, const QByteArray& action, const QByteArray& body,
                            QByteArray* replyBody)
{
    QSslSocket socket;
    if (m_tls) {
        QSslConfiguration config = socket.sslConfiguration();
        // Replaces the system's authorities with the server's own certificate, which the handshake
        // is checked against. The file must exist by now, which is why this runs after Start().
        config.setCaCertificates(QSslCertificate::fromPath(TlsCertFile()));
        socket.setSslConfiguration(config);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
        if (!socket.waitForEncrypted(kControlMs))
            return false;
    } else {
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (!socket.waitForConnected(kControlMs))
            return false;
    }
    // AddRule() thus sends "POST /_control/rules HTTP/1.0". The length is stated for an empty body
    // too, as 0.
    socket.write(method + " /_control/" + action + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray reply;
    // An HTTP/1.0 server closes the connection after its answer, which ends this loop; the length
    // in the reply is not looked at. A connection left open would add a wait of kControlMs.
    while (socket.waitForReadyRead(kControlMs))
        reply += socket.readAll();
    reply += socket.readAll();
    // The body starts behind the first blank line, whose four bytes are skipped. It is handed over
    // whatever the status, so callers check the result first.
    if (replyBody)
        *replyBody = reply.mid(reply.indexOf("\r\n\r\n") + 4);
    return reply.startsWith("HTTP/1.0 200") || reply.startsWith("HTTP/1.1 200");
}
