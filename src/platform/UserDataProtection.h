#pragma once

#include <QByteArray>
#include <QString>

// Seals small secrets (remembered passwords) for the signed-in user: AES-256-GCM under a random
// 32-byte key made on the first seal and kept in the user's keyring (the Secret Service, found
// again by the key file's path). Only where no Secret Service answers on the session bus (said
// once in the log) is the key kept in the private file at keyFile (0600, ours, no links); such
// a file is moved into the keyring once a service answers. A sealed value is Base64 of "TVS1", a
// 12-byte nonce, the ciphertext and the 16-byte tag. It guards against other users and a copy of
// the data folder, not against the user's own processes.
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
