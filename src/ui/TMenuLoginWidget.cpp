/*
 * Shows the login status as a user name or "Unlogin", with the text style chosen from the stored
 * status.
 */
#include "ui/TMenuLoginWidget.h"

#include "library/TLoginManager.h"

TMenuLoginWidget::TMenuLoginWidget(QWidget* parent) : TIconTextIconWidget(parent)
{
    SetText(tr("Unlogin"));
    RefreshIcons();
}

void TMenuLoginWidget::SetStatus(ELoginStatus status)
{
    m_status = status;
    // A status in neither group, such as LoginUnused, leaves the former text standing; only its
    // style may change.
    if (status == LoginNone || status == LoginAnonymous || status == LoginAnonymousPen)
        SetText(tr("Unlogin"));
    else if (status == LoginAccount || status == LoginAccountPen)
        SetText(TLoginManager::Instance()->GetCurrentUser().userName.toLower());
    RefreshIcons();
}

QString TMenuLoginWidget::TextName()
{
    if (m_status == LoginUnused || m_status == LoginAccount || m_status == LoginAccountPen)
        return QStringLiteral("CommonLabel");
    return QStringLiteral("CommonGrayLabel");
}
