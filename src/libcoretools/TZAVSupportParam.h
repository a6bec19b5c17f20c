#pragma once

#include <QString>

// The client program's start-up record for the support library, passed to TZAVSupport::Create.
struct TZAVSupportParam {
    int clientType = 0;   // kind of client program; 0 means none
    QString organization; // first level of the settings location
    QString application;  // second level of the settings location, data folder and log name
    QString version;      // the client's version text, e.g. "3.1.0.1941"
    QString reserved;     // kept with the rest; nothing reads it
    QString skinDir;      // folder of the skin files; empty: no skins
};
