/*
 * Takes a connected pen through a chain of server requests, one at a time, ending in a token
 * request or in the status DeviceBindFailed. Send keeps the address it asked for in m_pending, and
 * an answer handler goes on only if Accept matches that address while the same pen is still being
 * checked. The device query leads to the bind query and, for a bound pen, to the queries for its
 * user's id and name; these paths meet in LoginWithDevice. With an account logged in, a bind check
 * for that account follows, and perhaps a question to the user. Results are left in the bar's
 * m_bound and m_deviceError and in the device manager.
 */
#include "ui/TPenCheck.h"

#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "device/TDeviceManager.h"
#include "library/TAccountRequest.h"
#include "library/TLoginManager.h"
#include "library/TTokenManager.h"
#include "library/TUserDeviceBindManager.h"
#include "ui/TDeviceInfoResult.h"
#include "ui/TDeviceResult.h"
#include "ui/TMenuWidget.h"
#include "widgets/TMessageDialog.h"

#include <QCoreApplication>
#include <QDebug>

namespace {
// The texts belong to the bar, whose checks these are.
QString Tr(const char* text)
{
    return QCoreApplication::translate("TMenuWidget", text);
}

bool IsWord(const QString& text, const char* word)
{
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// One path segment of a token-carrying address: nothing in it may change the path.
QString Segment(const QString& value)
{
    // "a/b?c" becomes "a%2Fb%3Fc", so it stays one segment. Dots are not encoded, which is why
    // IsUsableId has to turn down "." and ".." itself.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A bound id that would name another path is no id.
bool IsUsableId(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..");
}

TDeviceManager* Devices()
{
    return TDeviceManager::Instance();
}

QString RecordId()
{
    return Devices()->GetDeviceInfo()->GetDeviceId();
}
} // namespace

void TPenCheck::Start()
{
    m_bar->m_deviceError.clear();
    // Fixed for the whole chain: Checking compares the device record with this id, so a pen
    // swapped in later does not inherit the answers.
    m_penId = RecordId();
    m_checkPending = false;
    m_bindPending = false;
    m_pending = QUrl();
    // Must come before Send: a request that cannot be sent sets DeviceBindFailed at once, and
    // setting DeviceBinding afterwards would hide that.
    Devices()->SetDeviceStatus(DeviceBinding);
    Send(TCommonApp::Instance()->GetDevicesUrl() + QLatin1Char('/') + Segment(m_penId), Tr("Get device info fail"));
}

bool TPenCheck::Checking() const
{
    // The status alone is not enough, since another pen put in meanwhile may be in DeviceBinding
    // too; its id then differs from m_penId.
    return Devices()->GetDeviceStatus() == DeviceBinding && RecordId() == m_penId;
}

bool TPenCheck::Accept(const QString& url)
{
    // The empty test is needed because an empty address would otherwise equal an empty m_pending
    // and pass as an answer.
    if (!Checking() || m_pending.isEmpty() || QUrl(url) != m_pending)
        return false;
    // Each request is answered once: a repeat of the same answer finds m_pending empty and is
    // dropped.
    m_pending = QUrl();
    return true;
}

void TPenCheck::Send(const QString& url, const QString& failure)
{
    // Set before the request goes out, so that Accept knows the address whenever the answer comes.
    m_pending = QUrl(url);
    if (!THttpRequestManager::Instance()->Get(m_bar, TAccountRequest::For(url))) {
        qInfo() << "TMenuWidget::CheckDevice"
                << "request not sent";
        Fail(failure);
    }
}

void TPenCheck::Fail(const QString& text)
{
    // All three marks of a waiting step are cleared, so an answer that arrives after the failure
    // changes nothing.
    m_pending = QUrl();
    m_checkPending = false;
    m_bindPending = false;
    // The text is stored before the status changes, so that code reacting to the status can
    // already read it.
    m_bar->m_deviceError = text;
    Devices()->SetDeviceStatus(DeviceBindFailed);
}

// False means either an answer to ignore or a failure already reported through Fail; the caller
// just returns in both cases.
bool TPenCheck::Parse(const QString& url, const QByteArray& body, TDeviceResult* reply)
{
    if (!Accept(url))
        return false;
    if (reply->FromJson(body))
        return true;
    Fail(Tr("Get device bind info fail"));
    return false;
}

void TPenCheck::OnGetDeviceInfoDone(const QString& url, const QByteArray& body)
{
    if (!Accept(url))
        return;
    TDeviceInfoResult reply;
    if (!reply.FromJson(body) || !IsWord(reply.resultMsg, "success")) {
        Fail(Tr("Get device info fail"));
        return;
    }
    qInfo() << "TMenuWidget::OnGetDeviceInfoDone"
            << "get device brand name" << reply.brandName;
    // Stored before the status is looked at, so a pen reported as lost still gets its brand name.
    Devices()->SetBrandName(reply.brandName);
    if (reply.status == 0) {
        Fail(Tr("Device is lost"));
        return;
    }
    GetDeviceBindInfo();
}

void TPenCheck::GetDeviceBindInfo()
{
    const QString url = TAccountRequest::WithQuery(TCommonApp::Instance()->GetRelationsCheckUrl(),
                                                   {{QStringLiteral("systemId"), TCommonApp::Instance()->GetSystemId()},
                                                    {QStringLiteral("userAccount"), QStringLiteral("0")},
                                                    {QStringLiteral("deviceId"), m_penId}});
    Send(url, Tr("Get device bind info fail"));
}

void TPenCheck::OnGetDeviceBindInfoDone(const QString& url, const QByteArray& body)
{
    TDeviceResult reply;
    if (!Parse(url, body, &reply))
        return;
    if (!IsWord(reply.resultMsg, "success")) {
        Fail(Tr("Get device bind info fail"));
        return;
    }
    // REJECT counts as bound here, just like BINDED, and leads to the user lookup. Any other word,
    // an empty one included, means not bound and goes straight to the login step.
    if (IsWord(reply.data, "BINDED") || IsWord(reply.data, "REJECT")) {
        m_bar->m_bound = true;
        GetDeviceBindUserId();
    } else {
        m_bar->m_bound = false;
        LoginWithDevice();
    }
}

void TPenCheck::GetDeviceBindUserId()
{
    const QString url = TAccountRequest::WithQuery(
        TCommonApp::Instance()->GetUserRelationsUrl(),
        {{QStringLiteral("systemId"), TCommonApp::Instance()->GetSystemId()}, {QStringLiteral("deviceId"), m_penId}});
    Send(url, Tr("Get device bind info fail"));
}

// Takes back the m_bound set by the bind answer when no user can be found for the pen; the chain
// goes on to the login step instead of failing.
void TPenCheck::Unbound()
{
    m_bar->m_bound = false;
    LoginWithDevice();
}

void TPenCheck::OnGetDeviceBindUserIdDone(const QString& url, const QByteArray& body)
{
    TDeviceResult reply;
    if (!Parse(url, body, &reply))
        return;
    if (!IsWord(reply.resultMsg, "success")) {
        Unbound();
        return;
    }
    const QString id = IsUsableId(reply.data) ? reply.data : QString();
    // An unusable id is stored as an empty one, which also replaces an id left from before.
    Devices()->SetBindUserId(id);
    qInfo() << "TMenuWidget::OnGetDeviceBindUserIdDone"
            << "get device bind user id" << reply.data;
    if (id.isEmpty())
        Unbound();
    else
        GetDeviceBindUserName(id);
}

void TPenCheck::GetDeviceBindUserName(const QString& userId)
{
    Send(TCommonApp::Instance()->GetUserNameUrl() + QLatin1Char('/') + Segment(userId),
         Tr("Get device bind info fail"));
}

void TPenCheck::OnGetDeviceBindUserNameDone(const QString& url, const QByteArray& body)
{
    TDeviceResult reply;
    if (!Parse(url, body, &reply))
        return;
    // A refused or empty name only clears m_bound. The login step follows either way; only an
    // answer that does not parse fails the check here.
    if (!IsWord(reply.resultMsg, "success")) {
        m_bar->m_bound = false;
    } else {
        Devices()->SetBindUserName(reply.data);
        qInfo() << "TMenuWidget::OnGetDeviceBindUserNameDone"
                << "get device bind user name" << reply.data;
        if (reply.data.isEmpty())
            m_bar->m_bound = false;
    }
    LoginWithDevice();
}

void TPenCheck::LoginWithDevice()
{
    // No login and an anonymous login share one token request; an account must first pass its own
    // bind check. Any other status starts nothing here.
    const ELoginStatus status = TLoginManager::Instance()->GetLoginStatus();
    if (status == LoginNone || status == LoginAnonymous)
        TTokenManager::Instance()->GetToken(m_bar->m_anonymousPen, *Devices()->GetDeviceInfo());
    else if (status == LoginAccount)
        CheckUserDeviceBind();
}

void TPenCheck::CheckUserDeviceBind()
{
    // This answer carries no address to compare, so a flag does the work of m_pending.
    m_checkPending = true;
    TUserDeviceBindManager::Instance()->CheckUserDeviceBind(m_bar, TLoginManager::Instance()->GetCurrentUser(),
                                                            m_penId);
}

void TPenCheck::OnCheckUserDeviceBindFinished(const QString& resultMsg, const QString& result, const QString& userId)
{
    if (!m_checkPending || !Checking())
        return;
    // Cleared before the branches, so that a second answer arriving while the bind question is
    // open is ignored.
    m_checkPending = false;
    const TUserInfo user = TLoginManager::Instance()->GetCurrentUser();
    // REJECT is no failure: it leads to the same token request as a pen without an account. BINDED
    // uses the account's token request, UNBIND asks the user, and an unknown word fails.
    if (!IsWord(resultMsg, "success"))
        Fail(Tr("Get device bind info fail"));
    else if (IsWord(result, "REJECT"))
        TTokenManager::Instance()->GetToken(m_bar->m_anonymousPen, *Devices()->GetDeviceInfo());
    else if (IsWord(result, "BINDED"))
        TTokenManager::Instance()->GetToken(m_bar->m_accountPen, user, *Devices()->GetDeviceInfo());
    else if (IsWord(result, "UNBIND"))
        AskBindDevice(userId);
    else
        Fail(Tr("Get device bind info fail"));
}

void TPenCheck::AskBindDevice(const QString& userId)
{
    TMessageDialog question(Tr("Bind this device to your account?"), Tr("Bind device"), m_bar,
                            TMessageDialog::ButtonClose | TMessageDialog::ButtonYes | TMessageDialog::ButtonNo);
    // The record is tested after the dialog has closed, because the pen may go while it is open;
    // then no answer has an effect. Declining sets the status directly instead of through Fail, so
    // it adds no error text.
    if (question.ShowResult() == TMessageDialog::ResultYes && Devices()->GetDeviceInfo()->IsValid())
        BindUserDevice(userId);
    else if (Devices()->GetDeviceInfo()->IsValid())
        Devices()->SetDeviceStatus(DeviceBindFailed);
}

void TPenCheck::BindUserDevice(const QString& userAccount)
{
    m_bindPending = true;
    TUserDeviceBindManager::Instance()->BindUserDevice(m_bar, userAccount, RecordId());
}

void TPenCheck::OnBindUserDeviceFinished(const QString& result)
{
    if (!m_bindPending)
        return;
    m_bindPending = false;
    if (!Devices()->GetDeviceInfo()->IsValid())
        return;
    if (!IsWord(result, "success")) {
        Fail(Tr("Bind device fail"));
        return;
    }
    const TUserInfo user = TLoginManager::Instance()->GetCurrentUser();
    // The new owner is taken from the current login instead of being queried again; the token
    // request is then the one used for the answer BINDED.
    Devices()->SetBindUserId(user.userId);
    Devices()->SetBindUserName(user.userName);
    TTokenManager::Instance()->GetToken(m_bar->m_accountPen, user, *Devices()->GetDeviceInfo());
}
