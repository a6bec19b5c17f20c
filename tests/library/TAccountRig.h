#pragma once

#include "device/TDeviceInfo.h"
#include "library/TUserInfo.h"
#include "tests/fakes/TFakeServices.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QString>

// Plain literals for the account tests' tables.
QString L(const char* text);

// The account tests' stand-in: users, pens and records in its tables, and helpers that read
// what it received.
class TAccountRig
{
public:
    static QString SystemId();
    // Pens: "bound" to alice, "free" to nobody, "other" to bob.
    static TDeviceInfo Pen(const char* which);
    static TUserInfo User(const char* name, const char* password);
    // alice "alice-pw" u-alice, bob "pässwörd" u-bob.
    static QJsonObject Accounts();

    bool Start();
    // A clean server with the default tables, every base address pointed at it again.
    bool Reset(const QJsonObject& accounts = Accounts());
    TFakeServices& Fake() { return m_fake; }
    QString Path(const char* service, const char* path) const;
    QJsonArray Requests(const QString& path) const { return m_fake.Requests(path); }
    QJsonObject Last(const QString& path) const;
    static QJsonObject Body(const QJsonObject& record);
    static QJsonObject Checks(const QJsonObject& record);
    // The user whose token the next own-server request carries (null when none is known).
    QJsonValue TokenUserNow();
    static bool Wait(QSignalSpy& spy, int count = 1, int timeoutMs = 8000);
    // The stand-in's records, for a failure message.
    QString Dump() const;

private:
    TFakeServices m_fake;
};
