#include "TMainWindow.h"

#include "TCommonApp.h"
#include "TSignalBridgeManager.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegion>
#include <QToolButton>
#include <QVBoxLayout>

TMainWindow::TMainWindow(QWidget* parent) : QFrame(parent, Qt::FramelessWindowHint | Qt::Window)
{
    setObjectName(QStringLiteral("TMainWindow"));
    setWindowTitle(QStringLiteral("Tavelo"));
    resize(1024, 680);

    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("CloseButton"));
    closeButton->setText(QStringLiteral("\u00d7"));
    connect(closeButton, &QToolButton::clicked, this, &TMainWindow::close);
    auto* title = new QLabel(QStringLiteral("Tavelo"), this);
    title->setObjectName(QStringLiteral("TitleLabel"));
    m_linkLabel = new QLabel(this);
    m_linkLabel->setObjectName(QStringLiteral("LinkLabel"));
    m_linkLabel->setAlignment(Qt::AlignCenter);

    auto* top = new QHBoxLayout;
    top->addWidget(title);
    top->addStretch();
    top->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_linkLabel, 1);

    m_mask = new QWidget(this);
    m_mask->setObjectName(QStringLiteral("MaskLayer"));
    m_mask->setAttribute(Qt::WA_StyledBackground);
    m_mask->hide();

    TCommonApp::Instance();
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    connect(hub, &TSignalBridgeManager::ShowMask, this, &TMainWindow::OnShowMask);
    connect(hub, &TSignalBridgeManager::HideMask, this, &TMainWindow::OnHideMask);
    connect(hub, &TSignalBridgeManager::GoToUrl, this, &TMainWindow::OnUrlReceived);
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::OnUrlReceived(QUrl url)
{
    qDebug().noquote() << "TMainWindow::OnUrlReceived" << url.toString();
    m_linkLabel->setText(url.toDisplayString());
    BringToFront();
}

void TMainWindow::BringToFront()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TMainWindow::OnShowMask(QRect exceptionRect)
{
    m_maskException = exceptionRect;
    m_mask->setGeometry(rect());
    // The exception (a dialog's frame, in screen coordinates) stays clickable: the mask covers
    // everything else.
    const QRect local(m_mask->mapFromGlobal(exceptionRect.topLeft()), exceptionRect.size());
    m_mask->setMask(QRegion(m_mask->rect()).subtracted(QRegion(local)));
    m_mask->raise();
    m_mask->show();
}

void TMainWindow::OnHideMask()
{
    m_mask->hide();
}

void TMainWindow::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (m_mask->isVisible())
        OnShowMask(m_maskException);
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_exitAnnounced) {
        m_exitAnnounced = true;
        emit sgl_exit(QStringLiteral("exiting"));
    }
    event->accept();
}
