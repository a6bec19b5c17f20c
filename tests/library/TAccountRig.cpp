#include "tests/library/TAccountRig.h"

#include "app/THttpRequestManager.h"
#include "tests/support/THttpTestConfig.h"

#include <QJsonDocument>
#include <QObject>
#include <QTest>

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

namespace {

QJsonObject UserEntry(const char* password, const char* id)
{
    return {{L("password"), L(password)}, {L("userId"), L(id)}};
}

} // namespace

QString TAccountRig::SystemId()
{
    return L("0123456789abcdef0123456789abcdef");
}

TDeviceInfo TAccountRig::Pen(const char* which)
{
    TDeviceInfo pen;
    pen.kind = 1;
    pen.drive = 'E';
    pen.serial = L("ZAV3705000001");
    pen.firmwareNumber = L("0a1b2c3d");
    QByteArray id(16, '\0');
    // Only the last byte differs, giving 1 for "bound", 2 for "free" and 3 for any other name, so
    // a misspelt name yields the "other" pen.
    id[15] = static_cast<char>(qstrcmp(which, "bound") == 0 ? 1 : qstrcmp(which, "free") == 0 ? 2 : 3);
    pen.identifier = id;
    return pen;
}

TUserInfo TAccountRig::User(const char* name, const char* password)
{
    TUserInfo user;
    user.userName = L(name);
    user.password = L(password);
    return user;
}

QJsonObject TAccountRig::Accounts()
{
    const QJsonObject users{{L("alice"), UserEntry("alice-pw", "u-alice")}, {L("bob"), UserEntry("pässwörd", "u-bob")}};
    // The "free" pen is left out on purpose: having no entry is what makes it unowned.
    const QJsonObject pens{{Pen("bound").GetDeviceId(), L("u-alice")}, {Pen("other").GetDeviceId(), L("u-bob")}};
    return {{L("users"), users}, {L("pens"), pens}};
}

bool TAccountRig::Start()
{
    if (!m_fake.Start({false, SystemId(), QString()}))
        return false;
    THttpTestConfig::UseFakeServices(m_fake, SystemId());
    return m_fake.SetAccounts(Accounts());
}

bool TAccountRig::Reset(const QJsonObject& accounts)
{
    if (!THttpTestConfig::ResetFakeServices(m_fake))
        return false;
    THttpTestConfig::UseFakeServices(m_fake, SystemId());
    return m_fake.SetAccounts(accounts);
}

QString TAccountRig::Path(const char* service, const char* path) const
{
    return m_fake.BaseUrl(L(service)) + L(path);
}

QJsonObject TAccountRig::Last(const QString& path) const
{
    const QJsonArray all = m_fake.Requests(path);
    // An empty object stands for no request yet, so lookups in it give undefined values.
    return all.isEmpty() ? QJsonObject() : all.last().toObject();
}

QJsonObject TAccountRig::Body(const QJsonObject& record)
{
    return QJsonDocument::fromJson(record.value(L("body")).toString().toUtf8()).object();
}

QJsonObject TAccountRig::Checks(const QJsonObject& record)
{
    return record.value(L("checks")).toObject();
}

QJsonValue TAccountRig::TokenUserNow()
{
    // Other requests may be in flight (the goods lists after a pen login): wait for the probe's own answer.
    QObject probe;
    // The handler compares the requester with the local probe, so answers to other requests do not
    // end the wait. It is connected before Get() and disconnected before these locals go out of
    // scope.
    bool answered = false;
    const QMetaObject::Connection seen = QObject::connect(
        THttpRequestManager::Instance(), &THttpRequestManager::Finished, &probe,
        [&](QObject* requester) { answered = answered || requester == &probe; });
    const bool sent = THttpRequestManager::Instance()->Get(&probe, m_fake.BaseUrl(L("own")) + L("/probe"));
    // At most 100 polls of 50 ms, and none if the request could not be sent.
    for (int waited = 0; sent && !answered && waited < 5000; waited += 50)
        QTest::qWait(50);
    QObject::disconnect(seen);
    if (!answered)
        return QJsonValue(L("<no answer>"));
    return Checks(Last(L("/own/probe"))).value(L("tokenUser"));
}

bool TAccountRig::Wait(QSignalSpy& spy, int count, int timeoutMs)
{
    // A round counts as 50 ms even if a signal ends it early, so the default of 8000 means up to
    // 160 rounds.
    for (int waited = 0; spy.count() < count && waited < timeoutMs; waited += 50)
        spy.wait(50);
    return spy.count() >= count;
}

QString TAccountRig::Dump() const
{
    return QString::fromUtf8(QJsonDocument(m_fake.Requests()).toJson(QJsonDocument::Compact));
}
