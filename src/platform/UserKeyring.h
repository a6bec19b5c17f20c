#pragma once

#include <string>

// The user's keyring through the desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC…),
// for small secrets of this program, each found again by one text attribute. No Qt here: the
// Secret Service library's headers do not mix with Qt's keywords.
namespace platform {

enum class EKeyring {
    Found,
    Missing,  // the service answered: no such secret
    NoService // no Secret Service answers on the session bus (or it refused the call)
};

EKeyring KeyringLookup(const std::string& id, std::string* secret);
// False when no service answers or it refused to store.
bool KeyringStore(const std::string& id, const std::string& label, const std::string& secret);
bool KeyringRemove(const std::string& id);

} // namespace platform
