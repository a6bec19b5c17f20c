#pragma once

#include "device/EDeviceStatus.h"
#include "ui/ESearchType.h"
#include "web/EJsRequestType.h"
#include "widgets/TQssWidget.h"

#include <QByteArray>
#include <QString>

class QPushButton;

// The bar across the top of the main window: back and forward, the window buttons and, later,
// search, login and the pen's state. It starts the login once the update check is over; until
// the login exists, the start of the login stands in for its first result.
class TMenuWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TMenuWidget(QWidget* parent = nullptr);

    QPushButton* SettingButton() const { return m_setting; }

signals:
    void GoBack();
    void GoForward();
    void Setting();
    void Min();
    void SwitchMaximize();
    void Close();
    void Search(ESearchType type, QString text);

public slots:
    void ShowLoginDialog();
    QByteArray OnJsRequested(EJsRequestType type, QByteArray param);
    // Once per run: the start-up link (or the shop's home page), then the device link.
    void StartLogin();

private slots:
    void OnDeviceStatusChanged(EDeviceStatus status);

private:
    QPushButton* AddButton(const QString& name, const QString& text);

    QPushButton* m_setting = nullptr;
    QPushButton* m_max = nullptr;
};
