#pragma once

#include <QByteArray>
#include <QString>

// Seals small secrets (remembered passwords) for the signed-in user: AES-256-GCM under a random
// 32-byte key kept in a private file (0600, ours, no links) that is made on the first seal. A sealed
// value is Base64 of "TVS1", a 12-byte nonce, the ciphertext and the 16-byte tag. It guards against
// other users and a stray copy of the sealed data, not against the user's own processes.
namespace platform {

enum class EUnseal {
    NotSealed, // the text is not in the sealed form
    Opened,
    Failed // sealed form, but it does not open (another key, damage, no key)
};

// False (and *sealed empty) when the key cannot be read or made.
bool SealForUser(const QString& keyFile, const QByteArray& plain, QString* sealed);
EUnseal UnsealForUser(const QString& keyFile, const QString& sealed, QByteArray* plain);

} // namespace platform
