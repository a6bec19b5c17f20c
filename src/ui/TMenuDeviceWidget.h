#pragma once

#include "device/EDeviceStatus.h"
#include "widgets/TIconTextIconWidget.h"

// The pen's state in the menu bar: an icon and "Please Connect Device", "Connecting",
// "Invalid device" or the ready pen's name.
class TMenuDeviceWidget : public TIconTextIconWidget
{
    Q_OBJECT
public:
    explicit TMenuDeviceWidget(QWidget* parent = nullptr);

    void SetStatus(EDeviceStatus status);
    int GetStatus() const { return m_status; }

    QString WidgetName() override { return QString(); }
    QString LeftIconName() override;
    QSize LeftIconSize() override { return QSize(16, 18); }
    QString TextName() override;
    QString RightIconName() override { return QString(); }
    QSize RightIconSize() override { return QSize(0, 0); }

private:
    int m_status = DeviceDisconnected;
};
