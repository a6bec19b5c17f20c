#pragma once

#include "device/TDeviceInfo.h"
#include "library/TUserInfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class TFakeServices;

// What the top menu and the binding dialog will do when an account logs in and a pen comes or
// goes, run with the real managers against the stand-in until those widgets exist. Every wait is
// bounded; a failed step says which, with the stand-in's records.
class TPenReadyFlow : public QObject
{
    Q_OBJECT
public:
    explicit TPenReadyFlow(const TFakeServices& fake, int waitMs = 8000);

    // An account token without the pen; on success the user (with its id) is current, status 3.
    bool LogIn(const TUserInfo& account);
    // The device link has reported the pen (status 1): binding status 2, then the account's check
    // (BINDED, UNBIND then bind, REJECT as anonymous) or the anonymous login, then device status 4.
    bool PenReady();
    // Status 0, then a token without the pen of the same kind (3 or 2).
    bool PenGone();
    QString BindState() const { return m_bindState; }
    QString Failure() const { return m_failure; }

private:
    bool Token(const TUserInfo& user, const TDeviceInfo& pen, QList<QVariant>* answer);
    bool AccountWithPen(const TUserInfo& user, const TDeviceInfo& pen);
    bool Anonymous(const TDeviceInfo& pen);
    bool Fail(const QString& step);

    const TFakeServices& m_fake;
    const int m_waitMs;
    QString m_bindState;
    QString m_failure;
};
