#pragma once

#include <QByteArray>
#include <QString>

// Signs ticket requests the way the ticket service checks them: RSASSA-PKCS1-v1_5 over a
// SHA-1 digest, Base64 with padding. The private key comes as PEM text (a PKCS#1 or PKCS#8
// body under either label); it is never logged and no password prompt is ever shown.
class TDecryptUtils
{
public:
    // 0 with the signature on success; -1 (and a log line) when the key cannot be read or
    // is not an RSA key, or signing fails. signature is left unchanged on failure.
    static int SHA1_Rsa_sign(const QByteArray& keyPem, const QByteArray& data, QString& signature);
};
