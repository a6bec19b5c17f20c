#pragma once

#include <string>

// The CURVE keys that authenticate the device link: devicehub's key pair and the one client key
// pair it accepts, as Z85 texts in "devicehub/keys" of the private runtime folder (folders 0700,
// files 0600). Whichever side starts first creates them, under a lock, so only the user's own
// processes can read them and speak the link.
class TIpcCurveKeys
{
public:
    static constexpr std::size_t kZ85Length = 40;

    static std::string KeysDir(const std::string& runtimeDir);

    // Reads the key set, creating a fresh one when any file is missing; false with a reason when
    // the folder or a file is unusable (not ours, a link, open to others, not a valid key).
    bool LoadOrCreate(const std::string& runtimeDir, std::string* error);

    const std::string& ServerPublic() const { return m_serverPublic; }
    const std::string& ServerSecret() const { return m_serverSecret; }
    const std::string& ClientPublic() const { return m_clientPublic; }
    const std::string& ClientSecret() const { return m_clientSecret; }
    bool IsValid() const { return m_serverPublic.size() == kZ85Length; }

private:
    bool LoadLocked(const std::string& dir, std::string* error);
    bool CreateLocked(const std::string& dir, std::string* error);

    std::string m_serverPublic;
    std::string m_serverSecret;
    std::string m_clientPublic;
    std::string m_clientSecret;
};
