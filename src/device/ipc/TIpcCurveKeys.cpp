/*
 * Loads the CURVE key pairs of server and client from a private folder and makes them when a file
 * is missing. LoadOrCreate holds a lock file while it looks, creates and reads, so processes
 * starting together do not mix their keys. New keys are read back through LoadLocked and so pass
 * the same checks as old ones.
 */
#include "device/ipc/TIpcCurveKeys.h"

#include "platform/PrivateFiles.h"
#include "platform/TLockFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <zmq.h>

namespace {

// The index here is also the index in keys and texts: public before secret, server before client.
constexpr const char* kFileNames[4] = {"server.public", "server.secret", "client.public", "client.secret"};

std::string Trimmed(const std::string& text)
{
    std::string::size_type end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// A key pair is usable when both texts decode and the public key belongs to the secret one.
bool PairMatches(const std::string& publicKey, const std::string& secretKey)
{
    // A Z85 key has 40 characters for 32 bytes, so checking the length first keeps the decoding
    // within decoded.
    if (publicKey.size() != TIpcCurveKeys::kZ85Length || secretKey.size() != TIpcCurveKeys::kZ85Length)
        return false;
    std::uint8_t decoded[32];
    char derived[TIpcCurveKeys::kZ85Length + 1] = {};
    return zmq_z85_decode(decoded, publicKey.c_str()) && zmq_curve_public(derived, secretKey.c_str()) == 0
           && publicKey == derived;
}

} // namespace

std::string TIpcCurveKeys::KeysDir(const std::string& runtimeDir)
{
    return runtimeDir + "/devicehub/keys";
}

bool TIpcCurveKeys::LoadOrCreate(const std::string& runtimeDir, std::string* error)
{
    const std::string dir = KeysDir(runtimeDir);
    // The parent folder is made before the one inside it. An empty runtimeDir would turn the path
    // into /devicehub at the root.
    if (runtimeDir.empty() || !platform::MakePrivateDir(runtimeDir + "/devicehub") || !platform::MakePrivateDir(dir)) {
        *error = "key folder unusable: " + dir;
        return false;
    }
    platform::TLockFile lock(dir + "/keys.lock");
    if (!lock.IsLocked()) {
        *error = std::string("key lock unusable: ") + std::strerror(errno);
        return false;
    }
    for (const char* name : kFileNames) {
        // One missing file is enough to make all four again. A file that is present but unusable
        // is not replaced; LoadLocked reports it.
        if (platform::NothingAt(dir + "/" + name))
            return CreateLocked(dir, error) && LoadLocked(dir, error);
    }
    return LoadLocked(dir, error);
}

bool TIpcCurveKeys::LoadLocked(const std::string& dir, std::string* error)
{
    std::string texts[4];
    for (int i = 0; i < 4; ++i) {
        std::string content;
        if (!platform::ReadPrivateFile(dir + "/" + kFileNames[i], &content, 256)) {
            *error = std::string("key file unusable: ") + kFileNames[i];
            return false;
        }
        texts[i] = Trimmed(content);
    }
    if (!PairMatches(texts[0], texts[1]) || !PairMatches(texts[2], texts[3])) {
        *error = "key files do not hold valid key pairs";
        return false;
    }
    // Assigned only after both pairs match, so a failed load leaves the members unchanged.
    m_serverPublic = texts[0];
    m_serverSecret = texts[1];
    m_clientPublic = texts[2];
    m_clientSecret = texts[3];
    return true;
}

bool TIpcCurveKeys::CreateLocked(const std::string& dir, std::string* error)
{
    char keys[4][kZ85Length + 1] = {};
    // zmq_curve_keypair writes the public key first, which matches the order of kFileNames.
    if (zmq_curve_keypair(keys[0], keys[1]) != 0 || zmq_curve_keypair(keys[2], keys[3]) != 0) {
        *error = "CURVE keys cannot be made";
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!platform::WritePrivateFile(dir + "/" + kFileNames[i], keys[i])) {
            *error = std::string("key file cannot be written: ") + kFileNames[i];
            return false;
        }
    }
    return true;
}
