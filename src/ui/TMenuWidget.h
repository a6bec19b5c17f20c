#pragma once

#include "device/EDeviceStatus.h"
#include "device/TDeviceInfo.h"
#include "libcoretools/EZAVDownloadStatus.h"
#include "library/EHttpDownloadStatus.h"
#include "library/ELoginStatus.h"
#include "library/TDownErrorCode.h"
#include "library/TUserInfo.h"
#include "ui/ESearchType.h"
#include "web/EJsRequestType.h"
#include "widgets/TQssWidget.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>
#include <QString>

class QPushButton;
class TFirmwareCopy;
class TLoginDialog;
class TLoginMenuWidget;
class TMenuDeviceWidget;
class TMenuLoginWidget;
class TMenuSearchWidget;
class TPenCheck;
class TPenReady;
class TZAVVersionDevice;

// The bar across the top of the main window: back and forward, search, who is logged in, the
// pen's state and the window buttons. It owns the account side of the client (the login at
// start, every kind of token, the login dialog and the account pop-up) and the pen side (the
// server checks of a connected pen, its binding, the move to ready, and then the pen's firmware
// update and offline records).
class TMenuWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TMenuWidget(QWidget* parent = nullptr);
    ~TMenuWidget() override;

    QPushButton* SettingButton() const { return m_setting; }
    TMenuDeviceWidget* DeviceLabel() const { return m_device; }
    TMenuLoginWidget* LoginLabel() const { return m_login; }
    TLoginMenuWidget* AccountPopup() const { return m_popup; }
    TMenuSearchWidget* SearchBox() const { return m_search; }
    QString DeviceErrorText() const { return m_deviceError; }
    bool IsBound() const { return m_bound; }

    // Called once by the window when the update check is over.
    void StartLogin();
    // The login dialog with a message in its red line; one at a time.
    void ShowLoginDialog(const QString& message);
    void UpdateSettingButton();

signals:
    void GoBack();
    void GoForward();
    void Search(ESearchType type, QString text);
    void Setting();
    void Min();
    void SwitchMaximize();
    void Close();

public slots:
    QByteArray OnJsRequested(EJsRequestType type, QByteArray param);
    void ShowLoginDialog();
    void OnGetTokenFinished(QObject* requester, QString resultMsg, QString token, QString loginStatus, QString userId);
    void OnCheckUserDeviceBindFinished(QObject* requester, QString resultMsg, QString result, QString userId);
    void OnBindUserDeviceFinished(QObject* requester, QString result);
    void OnLoginStatusChanged(ELoginStatus status);
    void OnDeviceStatusChanged(EDeviceStatus status);
    void OnRequestFinished(QObject* requester, QString url, QNetworkReply::NetworkError error, QString errorString,
                           int statusCode, QByteArray data);
    void OnLoginClicked();
    void OnDeviceStatusClicked();
    void OnDeviceLabelClicked();
    void OnMyAccountClicked();
    void OnSwitchAccountClicked();
    void OnLogoutClicked();
    void OnPasswordReset(QString userName, QString password);
    void OnPortraitReset();
    void OnDownloadStatusChanged(uint taskId, EHttpDownloadStatus status);
    void OnDeviceFirmDownloadStateChanged(EZAVDownloadStatus eState);
    void OnDeviceFirmCopyEnded(TDownErrorCode result);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    friend class TPenCheck;

    void BuildLeftRow(QLayout* bar);
    void BuildRightRow(QLayout* bar);
    QPushButton* AddButton(QLayout* row, const char* name, QSize size);
    void ConnectManagers();
    void FirstResult();
    void OpenStartLink();
    void UseUserFolder();
    void LoginAnonymous();
    void GetUserInfo();
    void OnGetUserInfoDone(const QByteArray& body);
    void LoadPortrait();
    void DropPortraitTask();
    void OnDeviceGone();
    void OnPenReady();
    void AskBindAfterLogin();
    void ShowAskBindDeviceDialog();
    // Runs a dialog from the event loop, not inside the status change that asks for it.
    void Later(void (TMenuWidget::*step)());
    void ShowDeviceError();
    void ShowReadyPrompt();
    // The firmware check, the offline records and the prompt of one ready pen, in that order.
    void RunReadySteps(const QString& penId, int run);
    void CopyFirmware();
    bool PenTokenAnswerStale(QObject* requester);

    TMenuSearchWidget* m_search = nullptr;
    TMenuDeviceWidget* m_device = nullptr;
    TMenuLoginWidget* m_login = nullptr;
    TLoginMenuWidget* m_popup = nullptr;
    QPushButton* m_setting = nullptr;
    QPushButton* m_max = nullptr;
    TPenCheck* m_pen = nullptr;
    TZAVVersionDevice* m_firmwareChecker = nullptr;
    TFirmwareCopy* m_firmwareCopy = nullptr;
    TPenReady* m_ready = nullptr;
    bool m_bound = false;
    QString m_deviceError;
    uint m_portraitTask = 0;
    QString m_portraitPart; // the side file the running portrait download writes
    QString m_portraitName; // the name it takes when complete
    QObject* m_anonymous = nullptr;
    QObject* m_accountRequester = nullptr;
    QObject* m_anonymousPen = nullptr;
    QObject* m_accountPen = nullptr;
    TDeviceInfo m_currentPen;
    // Set until the first login result of this bar's run has been handled.
    bool m_firstResult = true;
    QPointer<TLoginDialog> m_loginDialog;
};
