#include "platform/UserDataProtection.h"

#include "platform/PrivateFiles.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <string>

namespace platform {

namespace {

const QByteArray kMagic = QByteArrayLiteral("TVS1");
constexpr int kKeySize = 32;
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

using TCipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The key, made when nothing is at the path; a key file that is there but not private is refused.
bool ReadKey(const QString& keyFile, bool create, std::string* key)
{
    const std::string path = NativePath(keyFile);
    if (ReadPrivateFile(path, key, kKeySize) && key->size() == kKeySize)
        return true;
    key->clear();
    if (!create || !NothingAt(path))
        return false;
    std::string fresh(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&fresh[0]), kKeySize) != 1 || !WritePrivateFile(path, fresh))
        return false;
    key->swap(fresh);
    return true;
}

bool Encrypt(const std::string& key, const QByteArray& nonce, const QByteArray& plain, QByteArray* out)
{
    TCipher ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) != 1)
        return false;
    QByteArray cipher(plain.size() + kTagSize, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(cipher.data());
    int len = 0;
    int total = 0;
    if (!plain.isEmpty()
        && EVP_EncryptUpdate(ctx.get(), dst, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                             plain.size())
               != 1)
        return false;
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), dst + total, &len) != 1)
        return false;
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, dst + total) != 1)
        return false;
    cipher.resize(total + kTagSize);
    *out = cipher;
    return true;
}

bool Decrypt(const std::string& key, const QByteArray& blob, QByteArray* plain)
{
    const QByteArray nonce = blob.mid(kMagic.size(), kNonceSize);
    const QByteArray body = blob.mid(kMagic.size() + kNonceSize);
    const int cipherSize = body.size() - kTagSize;
    QByteArray tag = body.right(kTagSize);
    TCipher ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.constData());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) != 1)
        return false;
    QByteArray out(cipherSize + kTagSize, '\0');
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int len = 0;
    if (cipherSize > 0
        && EVP_DecryptUpdate(ctx.get(), dst, &len, reinterpret_cast<const unsigned char*>(body.constData()), cipherSize)
               != 1)
        return false;
    int total = cipherSize > 0 ? len : 0;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), dst + total, &len) != 1)
        return false;
    total += len;
    out.resize(total);
    *plain = out;
    return true;
}

} // namespace

bool SealForUser(const QString& keyFile, const QByteArray& plain, QString* sealed)
{
    sealed->clear();
    std::string key;
    if (!ReadKey(keyFile, true, &key))
        return false;
    QByteArray nonce(kNonceSize, '\0');
    QByteArray cipher;
    const bool ok = RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) == 1
                    && Encrypt(key, nonce, plain, &cipher);
    OPENSSL_cleanse(&key[0], key.size());
    if (!ok)
        return false;
    *sealed = QString::fromLatin1(QByteArray(kMagic + nonce + cipher).toBase64());
    return true;
}

EUnseal UnsealForUser(const QString& keyFile, const QString& sealed, QByteArray* plain)
{
    plain->clear();
    const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !decoded.decoded.startsWith(kMagic)
        || decoded.decoded.size() < kMagic.size() + kNonceSize + kTagSize)
        return EUnseal::NotSealed;
    std::string key;
    if (!ReadKey(keyFile, false, &key))
        return EUnseal::Failed;
    const bool ok = Decrypt(key, decoded.decoded, plain);
    OPENSSL_cleanse(&key[0], key.size());
    if (!ok)
        plain->clear();
    return ok ? EUnseal::Opened : EUnseal::Failed;
}

} // namespace platform
