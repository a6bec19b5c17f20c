/*
 * Turns the device status into a label text plus the style names of icon and text; the status is
 * stored first, because the name functions read it when the icons are refreshed.
 */
#include "ui/TMenuDeviceWidget.h"

#include "device/TDeviceManager.h"

TMenuDeviceWidget::TMenuDeviceWidget(QWidget* parent) : TIconTextIconWidget(parent)
{
    SetText(tr("Please Connect Device"));
    RefreshIcons();
}

void TMenuDeviceWidget::SetStatus(EDeviceStatus status)
{
    m_status = status;
    switch (status) {
    case DeviceBinding:
        SetText(tr("Connecting"));
        break;
    case DeviceBindFailed:
        SetText(tr("Invalid device"));
        break;
    case DeviceReady:
        SetText(TDeviceManager::Instance()->GetDeviceInfo()->modelName);
        break;
    // Every status without a case of its own, disconnected and connected among them, shows the
    // connect prompt, with the unconnected icon and red text.
    default:
        SetText(tr("Please Connect Device"));
        break;
    }
    RefreshIcons();
}

QString TMenuDeviceWidget::LeftIconName()
{
    if (m_status == DeviceBinding)
        return QStringLiteral("DeviceConnectingLabel");
    if (m_status == DeviceReady)
        return QStringLiteral("DeviceConnectedLabel");
    return QStringLiteral("DeviceUnconnectedLabel");
}

QString TMenuDeviceWidget::TextName()
{
    if (m_status == DeviceBinding)
        return QStringLiteral("CommonGrayLabel");
    if (m_status == DeviceReady)
        return QStringLiteral("CommonLabel");
    return QStringLiteral("CommonRedLabel");
}
