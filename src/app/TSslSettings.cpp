/*
 * Builds a TLS configuration from Qt's default one, adds the certificates of the configured CA
 * files and sets it on the request. It has to run before the request is sent.
 */
#include "app/TSslSettings.h"

#include "app/TCommonApp.h"

#include <QDebug>
#include <QFile>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

QList<QSslCertificate> ReadCaFile(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QList<QSslCertificate> certificates = QSslCertificate::fromDevice(&file, QSsl::Pem);
    if (certificates.isEmpty())
        qWarning() << "TSslSettings::Apply"
                   << "no certificate in" << path;
    return certificates;
}

} // namespace

void TSslSettings::Apply(QNetworkRequest& request, const QStringList& moreCaFiles)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Set explicitly, so a changed default configuration cannot switch verification off here.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    config.setProtocol(QSsl::SecureProtocols);
    QStringList files = moreCaFiles;
    files.prepend(TCommonApp::Instance()->GetCaFile());
    // Adds to the authorities already in the configuration instead of replacing them.
    for (const QString& file : qAsConst(files))
        config.addCaCertificates(ReadCaFile(file));
    request.setSslConfiguration(config);
}
