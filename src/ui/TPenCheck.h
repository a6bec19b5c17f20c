#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class TDeviceResult;
class TMenuWidget;

// The menu bar's server checks of a connected pen: the device query, whether it is bound, to
// whom, then the token with the pen, or the account's own bind check. Answers count only while
// the pen is being checked (device status 2) and only for the request last sent for it; a
// request that cannot be sent, or gets no answer within the account time-out, fails its step.
class TPenCheck
{
public:
    explicit TPenCheck(TMenuWidget* bar) : m_bar(bar) {}

    // Status 1: the checks of the pen in the device record begin.
    void Start();
    // The pen went: answers still under way are ignored.
    void Stop() { m_pending = QUrl(); }

    // The bar's answer dispatch hands these over by their URL.
    void OnGetDeviceInfoDone(const QString& url, const QByteArray& body);
    void OnGetDeviceBindInfoDone(const QString& url, const QByteArray& body);
    void OnGetDeviceBindUserIdDone(const QString& url, const QByteArray& body);
    void OnGetDeviceBindUserNameDone(const QString& url, const QByteArray& body);
    void OnCheckUserDeviceBindFinished(const QString& resultMsg, const QString& result, const QString& userId);
    void OnBindUserDeviceFinished(const QString& result);

    // The bind question, for a user id; No sets status 3.
    void AskBindDevice(const QString& userId);
    void BindUserDevice(const QString& userAccount);
    // The step's text becomes the device error and the pen status 3.
    void Fail(const QString& text);

private:
    bool Checking() const;
    bool Accept(const QString& url);
    // An accepted answer that parses; any other accepted answer fails the check.
    bool Parse(const QString& url, const QByteArray& body, TDeviceResult* reply);
    void Send(const QString& url, const QString& failure);
    void GetDeviceBindInfo();
    void GetDeviceBindUserId();
    void GetDeviceBindUserName(const QString& userId);
    void LoginWithDevice();
    void CheckUserDeviceBind();
    void Unbound();

    TMenuWidget* m_bar = nullptr;
    QString m_penId;
    QUrl m_pending;
    bool m_checkPending = false;
    bool m_bindPending = false;
};
