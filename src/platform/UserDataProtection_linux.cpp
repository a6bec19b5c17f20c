/*
 * Seals and opens small byte strings with AES-256-GCM through OpenSSL, under one key for each key
 * file path. Both public functions first call ReadKey, which asks the keyring, turns to the key
 * file when the keyring has nothing to give, and makes a new key only when sealing. The key then
 * goes to Encrypt or Decrypt and is wiped before the result is returned. The order magic, nonce,
 * ciphertext, tag is written in SealForUser and Encrypt and read back by fixed offsets in Decrypt,
 * so these must change together.
 */
#include "platform/UserDataProtection.h"

#include "platform/PrivateFiles.h"
#include "platform/UserKeyring.h"

#include <QDebug>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

namespace platform {

namespace {

// UnsealForUser tells sealed text from other text by these four bytes, so a changed value makes
// everything already stored read as NotSealed.
const QByteArray kMagic = QByteArrayLiteral("TVS1");
constexpr int kKeySize = 32;
// OpenSSL's default nonce length for GCM, which is why neither Encrypt nor Decrypt sets one;
// another size would have to be set in both.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
const char kKeyringLabel[] = "Tavelo: key of the remembered passwords";

using TCipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The result is also the keyring's id for the key, so another spelling of the same path looks up
// another key.
std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The keyring takes its secret as a C string, which a zero byte in the raw key would cut short.
// Two digits per byte, high half first: 0xA7 becomes "a7".
std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    // As unsigned char the shift stays within 0 to 15; a negative char would index before the
    // table.
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

// Takes exactly the 64 lowercase digits that Hex writes. A bad digit returns false with bytes
// partly filled, so the result must be checked before the key is used.
bool FromHex(const std::string& text, std::string* bytes)
{
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    };
    if (text.size() != 2 * kKeySize)
        return false;
    bytes->assign(kKeySize, '\0');
    for (int i = 0; i < kKeySize; ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        (*bytes)[i] = static_cast<char>(high * 16 + low);
    }
    return true;
}

// The bytes are overwritten first, because clear() only resets the length and leaves them in the
// buffer.
void Cleanse(std::string* text)
{
    if (!text->empty())
        OPENSSL_cleanse(&(*text)[0], text->size());
    text->clear();
}

// The key from its 0600 file, made there when nothing is at the path; a key file that is there
// but not private is refused.
bool ReadFileKey(const std::string& path, bool create, std::string* key)
{
    if (ReadPrivateFile(path, key, kKeySize) && key->size() == kKeySize)
        return true;
    key->clear();
    // A file that is there but unusable is not replaced, since values sealed under its key could
    // then no longer be opened.
    if (!create || !NothingAt(path))
        return false;
    std::string fresh(kKeySize, '\0');
    // The key is handed out only after the file is written; otherwise a value could be sealed
    // under a key that is lost on return.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&fresh[0]), kKeySize) != 1 || !WritePrivateFile(path, fresh))
        return false;
    key->swap(fresh);
    return true;
}

// Into the keyring, read back, then the file is gone: a copy of the data folder no longer
// carries the key.
bool MoveIntoKeyring(const std::string& path, const std::string& key)
{
    std::string text = Hex(key);
    std::string back;
    const bool moved = KeyringStore(path, kKeyringLabel, text) && KeyringLookup(path, &back) == EKeyring::Found
                       && back == text;
    Cleanse(&text);
    Cleanse(&back);
    // A file that cannot be removed does not undo the move: the result stays true, and ReadKey
    // tries the removal again at a later call.
    if (moved && ::unlink(path.c_str()) != 0)
        qWarning() << "UserDataProtection"
                   << "the key is in the keyring, but its old file could not be removed";
    return moved;
}

// The sealing key: in the user's keyring (an older key file is moved there on first use); in
// its private file only where no Secret Service answers on the session bus.
bool ReadKey(const QString& keyFile, bool create, std::string* key)
{
    const std::string path = NativePath(keyFile);
    std::string stored;
    const EKeyring state = KeyringLookup(path, &stored);
    if (state == EKeyring::Found) {
        // A stored text that is not a key fails the call here, before the code that would store a
        // fresh key under the same id.
        const bool ok = FromHex(stored, key);
        Cleanse(&stored);
        std::string old;
        // Left behind by a move that was cut short; a file with another key stays where it is.
        if (ok && ReadPrivateFile(path, &old, kKeySize) && old == *key)
            ::unlink(path.c_str());
        Cleanse(&old);
        return ok;
    }
    if (state == EKeyring::NoService) {
        static std::once_flag logged;
        std::call_once(logged, [] {
            qWarning() << "UserDataProtection"
                       << "no Secret Service answers on the session bus: the users' key is kept in its private file";
        });
        return ReadFileKey(path, create, key);
    }
    // Reached when the service answered but holds no key for this path.
    if (ReadPrivateFile(path, key, kKeySize) && key->size() == kKeySize) {
        // Still usable from its file when the keyring refuses it.
        MoveIntoKeyring(path, *key);
        return true;
    }
    key->clear();
    if (!create || !NothingAt(path))
        return false;
    std::string fresh(kKeySize, '\0');
    std::string text;
    bool ok = RAND_bytes(reinterpret_cast<unsigned char*>(&fresh[0]), kKeySize) == 1;
    if (ok) {
        text = Hex(fresh);
        // Stored before it is handed out, for the same reason as in ReadFileKey; when the keyring
        // refuses, the fresh key is wiped and the call fails.
        ok = KeyringStore(path, kKeyringLabel, text);
        Cleanse(&text);
    }
    if (ok)
        key->swap(fresh);
    Cleanse(&fresh);
    return ok;
}

// Gives the ciphertext followed by the tag; GCM does not pad, so 10 plain bytes become 26. The
// nonce must not repeat under one key. On failure out is left as it was.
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
    // An empty plain skips the update and leaves len at 0, so the output is the 16-byte tag alone.
    if (!plain.isEmpty()
        && EVP_EncryptUpdate(ctx.get(), dst, &len, reinterpret_cast<const unsigned char*>(plain.constData()),
                             plain.size())
               != 1)
        return false;
    total = len;
    // Adds no bytes in GCM, but it completes the tag, which can be fetched only afterwards.
    if (EVP_EncryptFinal_ex(ctx.get(), dst + total, &len) != 1)
        return false;
    total += len;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, dst + total) != 1)
        return false;
    cipher.resize(total + kTagSize);
    *out = cipher;
    return true;
}

// Needs a blob of at least 4 + 12 + 16 = 32 bytes, which UnsealForUser checks; a shorter one would
// make cipherSize negative. A blob of 42 bytes has a body of 26, so 10 of ciphertext.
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
    // The tag has to be set before the final call, which compares it. Until that succeeds the
    // bytes in out are unverified, so plain is assigned only after it.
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
    // Drawn anew for each seal, so sealing the same text twice gives different results.
    QByteArray nonce(kNonceSize, '\0');
    QByteArray cipher;
    const bool ok = RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) == 1
                    && Encrypt(key, nonce, plain, &cipher);
    // Wiped before ok is tested, so that the failing path does not skip it.
    OPENSSL_cleanse(&key[0], key.size());
    if (!ok)
        return false;
    *sealed = QString::fromLatin1(QByteArray(kMagic + nonce + cipher).toBase64());
    return true;
}

EUnseal UnsealForUser(const QString& keyFile, const QString& sealed, QByteArray* plain)
{
    plain->clear();
    // Strict decoding matters here: the lenient kind skips foreign characters, so ordinary text
    // could pass as Base64.
    const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !decoded.decoded.startsWith(kMagic)
        || decoded.decoded.size() < kMagic.size() + kNonceSize + kTagSize)
        return EUnseal::NotSealed;
    std::string key;
    // No key is made here, since a fresh one could not open a value that already exists.
    if (!ReadKey(keyFile, false, &key))
        return EUnseal::Failed;
    const bool ok = Decrypt(key, decoded.decoded, plain);
    OPENSSL_cleanse(&key[0], key.size());
    if (!ok)
        plain->clear();
    return ok ? EUnseal::Opened : EUnseal::Failed;
}

} // namespace platform
