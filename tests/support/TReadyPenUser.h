#pragma once

#include <QString>

class TFakeServices;
class TUserFolders;

// A user of the real program whose plugged pen the program makes ready by itself: server.ini
// points at the stand-in with its signing key and system id, the stand-in holds the pen unbound,
// and app.ini's AutoShowLogin is 0, so that no dialog opens when the pen is ready.
class TReadyPenUser
{
public:
    // The bar's log line of a device status.
    static QString StatusLine(int status);
    // The bar's log line of a login status.
    static QString LoginLine(int status);

    static bool Prepare(TFakeServices& fake, const TUserFolders& user, const QString& systemId, const QString& penId);
    // Waits for the bar's log line of device status 4.
    static bool WaitReady(const TUserFolders& user, int timeoutMs = 30000);
};
