#include "ui/TMenuWidget.h"

#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "device/TDeviceManager.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPushButton>

namespace {
// Set until the first login result of the run has been handled.
bool g_firstResult = true;

// The pen binding comes later; until then a test can let a connected pen count as ready.
bool PenReadyOverride()
{
    return !qEnvironmentVariableIsEmpty("TAVELO_TEST_PEN_READY");
}
} // namespace

TMenuWidget::TMenuWidget(QWidget* parent) : TQssWidget(parent)
{
    setObjectName(QStringLiteral("MenuWidget"));
    setFixedHeight(60);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(5);
    connect(AddButton(QStringLiteral("BackButton"), QStringLiteral("<")), &QPushButton::clicked, this,
            &TMenuWidget::GoBack);
    connect(AddButton(QStringLiteral("ForwardButton"), QStringLiteral(">")), &QPushButton::clicked, this,
            &TMenuWidget::GoForward);
    layout->addStretch(1);
    m_setting = AddButton(QStringLiteral("SettingButton"), QStringLiteral("\u2699"));
    connect(m_setting, &QPushButton::clicked, this, &TMenuWidget::Setting);
    connect(AddButton(QStringLiteral("MinButton"), QStringLiteral("_")), &QPushButton::clicked, this,
            &TMenuWidget::Min);
    m_max = AddButton(QStringLiteral("MaxButton"), QStringLiteral("\u25a1"));
    m_max->setCheckable(true);
    connect(m_max, &QPushButton::clicked, this, &TMenuWidget::SwitchMaximize);
    connect(AddButton(QStringLiteral("CloseButton"), QStringLiteral("\u00d7")), &QPushButton::clicked, this,
            &TMenuWidget::Close);

    // Queued: the status is moved on only after every listener has seen "connected".
    connect(TDeviceManager::Instance(), &TDeviceManager::DeviceStatusChanged, this, &TMenuWidget::OnDeviceStatusChanged,
            Qt::QueuedConnection);
}

QPushButton* TMenuWidget::AddButton(const QString& name, const QString& text)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setFixedSize(30, 30);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    layout()->addWidget(button);
    return button;
}

void TMenuWidget::ShowLoginDialog()
{
    qInfo() << "TMenuWidget::ShowLoginDialog";
}

QByteArray TMenuWidget::OnJsRequested(EJsRequestType type, QByteArray param)
{
    qInfo() << "TMenuWidget::OnJsRequested" << static_cast<int>(type) << param.size();
    return QByteArray();
}

void TMenuWidget::StartLogin()
{
    if (!g_firstResult)
        return;
    g_firstResult = false;
    TCommonApp* app = TCommonApp::Instance();
    const QUrl start = app->GetStartUrl();
    if (start.isEmpty() || !start.isValid()) {
        qInfo() << "TMenuWidget::OnLoginStatusChanged"
                << "Goto homepage" << start.toString();
        TSignalBridgeManager::Instance()->OpenWebPage(app->GetHomePage());
    } else {
        qInfo() << "TMenuWidget::OnLoginStatusChanged"
                << "Goto initial url" << start.toString();
        emit TSignalBridgeManager::Instance()->GoToUrl(start);
    }
    TDeviceManager::Instance()->Init();
}

void TMenuWidget::OnDeviceStatusChanged(EDeviceStatus status)
{
    TDeviceManager* devices = TDeviceManager::Instance();
    if (status != DeviceConnected || devices->GetDeviceStatus() != DeviceConnected || !PenReadyOverride())
        return;
    qInfo() << "TMenuWidget::OnDeviceStatusChanged"
            << "pen taken as ready (TAVELO_TEST_PEN_READY)";
    devices->SetDeviceStatus(DeviceReady);
}
