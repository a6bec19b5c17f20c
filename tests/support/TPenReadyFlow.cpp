/*
 * Walks the login and pen steps with the real managers: a request goes out with this object as its
 * requester, a QSignalSpy waits for the finished signal, and the outcome is written to the device
 * and login status. PenReady picks the account or the anonymous branch from the login state that
 * LogIn left, and PenGone picks its token from the state that PenReady left. A failing step passes
 * through Fail, which keeps the text that Failure returns.
 */
#include "tests/support/TPenReadyFlow.h"

#include "device/TDeviceManager.h"
#include "library/TLoginManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "tests/fakes/TFakeServices.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QSignalSpy>

namespace {

bool WaitOne(QSignalSpy& spy, int timeoutMs)
{
    // Waits in slices of 50 ms and looks at the spy before each, so an answer already recorded
    // returns at once; a timeout of 120 allows three slices.
    for (int waited = 0; spy.isEmpty() && waited < timeoutMs; waited += 50)
        spy.wait(50);
    return !spy.isEmpty();
}

bool IsSuccess(const QString& text)
{
    return text.compare(QLatin1String("success"), Qt::CaseInsensitive) == 0;
}

TDeviceInfo PenRecord()
{
    TDeviceManager* devices = TDeviceManager::Instance();
    // The record is copied while the manager's mutex is held, so callers work on a snapshot after
    // the lock is gone.
    QMutexLocker lock(devices->GetMutex());
    return *devices->GetDeviceInfo();
}

} // namespace

TPenReadyFlow::TPenReadyFlow(const TFakeServices& fake, int waitMs) : m_fake(fake), m_waitMs(waitMs) {}

bool TPenReadyFlow::Token(const TUserInfo& user, const TDeviceInfo& pen, QList<QVariant>* answer)
{
    TTokenManager* tokens = TTokenManager::Instance();
    // The spy is connected before the request goes out, so an answer emitted during the call
    // itself is not missed.
    QSignalSpy finished(tokens, &TTokenManager::GetTokenFinished);
    tokens->GetToken(this, user, pen);
    for (int waited = 0; waited < m_waitMs; waited += 50) {
        // The signal is shared by all requesters, so the answers are searched for the one that
        // carries this object as its first argument; answers to others are passed over.
        for (const QList<QVariant>& args : qAsConst(finished)) {
            if (args.at(0).value<QObject*>() == this) {
                *answer = args;
                return IsSuccess(args.at(1).toString());
            }
        }
        finished.wait(50);
    }
    return false;
}

bool TPenReadyFlow::LogIn(const TUserInfo& account)
{
    QList<QVariant> answer;
    // Argument 4 of the answer is the user id; without one the login counts as failed even when
    // the token request succeeded.
    if (!Token(account, TDeviceInfo(), &answer) || answer.at(4).toString().isEmpty())
        return Fail(QStringLiteral("account login"));
    TUserInfo user = account;
    user.userId = answer.at(4).toString();
    TLoginManager::Instance()->SetCurrentUser(user);
    TLoginManager::Instance()->SetLoginStatus(LoginAccount);
    return true;
}

bool TPenReadyFlow::PenReady()
{
    TDeviceManager* devices = TDeviceManager::Instance();
    const TDeviceInfo pen = PenRecord();
    if (devices->GetDeviceStatus() != DeviceConnected || pen.GetDeviceId().isEmpty())
        return Fail(QStringLiteral("pen record"));
    devices->SetDeviceStatus(DeviceBinding);
    TLoginManager* login = TLoginManager::Instance();
    const TUserInfo user = login->GetCurrentUser();
    // An account status without a user id does not count as an account and takes the anonymous
    // login.
    const bool account = login->GetLoginStatus() == LoginAccount && !user.userId.isEmpty();
    if (!(account ? AccountWithPen(user, pen) : Anonymous(pen))) {
        // The branch has already stored the failure text; the status is moved on here so that it
        // does not stay at DeviceBinding.
        devices->SetDeviceStatus(DeviceBindFailed);
        return false;
    }
    devices->SetDeviceStatus(DeviceReady);
    return true;
}

bool TPenReadyFlow::AccountWithPen(const TUserInfo& user, const TDeviceInfo& pen)
{
    TUserDeviceBindManager* binds = TUserDeviceBindManager::Instance();
    QSignalSpy checked(binds, &TUserDeviceBindManager::CheckUserDeviceBindFinished);
    binds->CheckUserDeviceBind(this, user, pen.GetDeviceId());
    if (!WaitOne(checked, m_waitMs) || !IsSuccess(checked.first().at(1).toString()))
        return Fail(QStringLiteral("binding check"));
    m_bindState = checked.first().at(2).toString();
    // After REJECT the pen is used anonymously, so a good result ends in LoginAnonymousPen while
    // BindState still tells of the refusal.
    if (m_bindState == QLatin1String("REJECT"))
        return Anonymous(pen);
    if (m_bindState == QLatin1String("UNBIND")) {
        QSignalSpy bound(binds, &TUserDeviceBindManager::BindUserDeviceFinished);
        binds->BindUserDevice(this, user.userId, pen.GetDeviceId());
        if (!WaitOne(bound, m_waitMs) || !IsSuccess(bound.first().at(1).toString()))
            return Fail(QStringLiteral("bind"));
    } else if (m_bindState != QLatin1String("BINDED")) {
        return Fail(QStringLiteral("binding state ") + m_bindState);
    }
    // Reached with BINDED or after a bind that just succeeded; the token is now asked for with the
    // account and the pen together.
    QList<QVariant> answer;
    if (!Token(user, pen, &answer))
        return Fail(QStringLiteral("account login with the pen"));
    TLoginManager::Instance()->SetUserId(answer.at(4).toString());
    TLoginManager::Instance()->SetLoginStatus(LoginAccountPen);
    return true;
}

bool TPenReadyFlow::Anonymous(const TDeviceInfo& pen)
{
    QList<QVariant> answer;
    if (!Token(TUserInfo(), pen, &answer))
        return Fail(QStringLiteral("anonymous login with the pen"));
    TLoginManager::Instance()->SetLoginStatus(LoginAnonymousPen);
    return true;
}

bool TPenReadyFlow::PenGone()
{
    // Set before the token request, so the pen counts as gone even if that request fails.
    TDeviceManager::Instance()->SetDeviceStatus(DeviceDisconnected);
    TLoginManager* login = TLoginManager::Instance();
    // Read once, before the request, because it decides both which user the token is for and which
    // status follows.
    const bool account = login->GetLoginStatus() == LoginAccountPen;
    QList<QVariant> answer;
    if (!Token(account ? login->GetCurrentUser() : TUserInfo(), TDeviceInfo(), &answer))
        return Fail(QStringLiteral("login without the pen"));
    login->SetLoginStatus(account ? LoginAccount : LoginAnonymous);
    return true;
}

bool TPenReadyFlow::Fail(const QString& step)
{
    m_failure = step + QStringLiteral(" failed; the stand-in's records: ")
                + QString::fromUtf8(QJsonDocument(m_fake.Requests()).toJson(QJsonDocument::Compact));
    return false;
}
