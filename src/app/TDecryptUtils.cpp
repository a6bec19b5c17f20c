#include "app/TDecryptUtils.h"

#include <QDebug>
#include <memory>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

struct TKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct TCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;

// An encrypted key must fail instead of asking for a password on a terminal.
int NoPassword(char*, int, int, void*)
{
    return 0;
}

// OpenSSL 3 reads PKCS#1 and PKCS#8 bodies under either label, also a PKCS#8 body under
// "RSA PRIVATE KEY" as the service's keys come.
TKey GetPrivateKey(const QByteArray& keyPem)
{
    std::unique_ptr<BIO, TBioFree> bio(BIO_new_mem_buf(keyPem.constData(), keyPem.size()));
    TKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassword, nullptr) : nullptr);
    if (!key) {
        // Qt's TLS shares this thread's error queue: leave nothing behind for it to misread.
        ERR_clear_error();
        qWarning() << "TDecryptUtils::GetPrivateKey"
                   << "no private key in the key text";
    } else if (!EVP_PKEY_is_a(key.get(), "RSA")) {
        qWarning() << "TDecryptUtils::GetPrivateKey"
                   << "the key is not an RSA key";
        key.reset();
    }
    return key;
}

} // namespace

int TDecryptUtils::SHA1_Rsa_sign(const QByteArray& keyPem, const QByteArray& data, QString& signature)
{
    const TKey key = GetPrivateKey(keyPem);
    if (!key)
        return -1;
    std::unique_ptr<EVP_MD_CTX, TCtxFree> ctx(EVP_MD_CTX_new());
    size_t length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    bool ok = ctx && EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key.get()) == 1
              && EVP_DigestSign(ctx.get(), nullptr, &length, bytes, static_cast<size_t>(data.size())) == 1;
    QByteArray out(static_cast<int>(length), '\0');
    ok = ok
         && EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, bytes,
                           static_cast<size_t>(data.size()))
                == 1;
    if (!ok) {
        ERR_clear_error();
        qWarning() << "TDecryptUtils::SHA1_Rsa_sign"
                   << "Rsa_sign is failed!";
        return -1;
    }
    out.truncate(static_cast<int>(length));
    signature = QString::fromLatin1(out.toBase64());
    return 0;
}
