#pragma once

#include "device/TDeviceInfo.h"
#include "library/TUserInfo.h"
#include "widgets/TDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Account name and password, "remember" and "auto login". Logs the account in, with the ready
// pen after asking the server whether the pen may be used with it. Results beyond TDialog's:
// 8 sign up, 9 forgotten password, 10 the account is valid and the pen is bound to nobody.
class TLoginDialog : public TDialog
{
    Q_OBJECT
public:
    enum ELoginResult { ResultSignUp = 8, ResultForgotPassword = 9, ResultBindDevice = 10 };

    TLoginDialog(const QString& message, QWidget* parent = nullptr);

    // A further request to log in while this dialog is open shows its message here.
    void SetMessage(const QString& message);
    bool IsBusy() const { return busy; }

public slots:
    void OnRememberPasswordStateChanged(int state);
    void OnAutoLoginStateChanged(int state);
    void OnPasswordChanged(QString text);
    void OnPasswordIsHideClicked();
    void OnPasswordIsShowClicked();
    void OnUserNameChanged(QString text);
    void OnRegisterClicked();
    void OnIForgotClicked();
    void OnLoginClicked();
    void OnGetTokenFinished(QObject* requester, QString resultMsg, QString token, QString loginStatus, QString userId);
    void OnCheckUserDeviceBindFinished(QObject* requester, QString resultMsg, QString result, QString userId);

protected:
    void showEvent(QShowEvent* event) override;
    void OnEnter() override;

private:
    TUserInfo SuggestedUser() const;
    void BuildFields(const TUserInfo& suggested);
    void BuildButtons();
    void Finish(int code);

    TUserInfo user;
    TDeviceInfo pen;
    bool busy = false;
    QObject* accountRequester = nullptr;
    QObject* penRequester = nullptr;
    QLineEdit* accountEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QPushButton* revealButton = nullptr;
    QPushButton* concealButton = nullptr;
    QCheckBox* rememberBox = nullptr;
    QCheckBox* autoLoginBox = nullptr;
    QLabel* messageLine = nullptr;
};
