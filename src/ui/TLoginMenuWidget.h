#pragma once

#include "widgets/TQssWidget.h"

class QPushButton;

// The account pop-up under the login label: my account, switch account, log out. A pop-up
// window, so a click elsewhere closes it without a choice.
class TLoginMenuWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TLoginMenuWidget(QWidget* parent = nullptr);

signals:
    void MyAccountClicked();
    void SwitchAccountClicked();
    void LogoutClicked();

public slots:
    void OnMyAccountClicked();
    void OnSwitchAccountClicked();
    void OnLogoutClicked();

private:
    QPushButton* AddButton(const char* iconName, const QString& text, void (TLoginMenuWidget::*slot)());
};
