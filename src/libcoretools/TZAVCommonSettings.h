#pragma once

#include <QString>

// The library's values in the settings group "Common". Each is read by its full key under the
// settings lock, so no group prefix set through TZAVRegedit can redirect it. Service addresses
// and the client identifier are stored back when missing, so they stay the same from run to
// run; without settings they are made afresh at each read and nothing is stored.
class TZAVCommonSettings
{
public:
    static QString MonitorServerUrl();
    static QString FeedbackServerUrl();
    static QString UpgradeServerUrl();
    static QString CollectServerUrl();
    // 32 lower-case hexadecimal digits identifying this installation.
    static QString ClientUUID();
    // The logger's switch to its debug level; never stored by the library.
    static bool Debug();
    // The command that starts a downloaded installer, set by the user; never stored by the library.
    static QString UpdateLauncher();
    // The skin applied last; empty when none is remembered.
    static QString SkinStyle();
    static void SetSkinStyle(const QString& name);
};
