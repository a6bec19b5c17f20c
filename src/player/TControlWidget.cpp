/*
 * Builds a centred row of icon-sized buttons and turns their clicks into signals; no image is
 * touched here. Zoom, step and rotation clicks are passed straight on, while the two size buttons
 * go through OnSizeBtnClicked, which swaps them before it emits. After construction one of those
 * two is hidden and the other is not, so the hidden flag is the only record of the size mode.
 */
#include "player/TControlWidget.h"

#include <QHBoxLayout>
#include <QPushButton>

TControlWidget::TControlWidget(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TControlWidget"));
    setFixedHeight(47);
    m_originalSize = AddButton("OrginalSizeBtn", tr("Orignal Size"));
    m_fitSize = AddButton("FitSizeBtn", tr("Fit Size"));
    QPushButton* zoomIn = AddButton("ZoomInBtn", tr("Zoom In"));
    QPushButton* zoomOut = AddButton("ZoomOutBtn", tr("Zoom Out"));
    QPushButton* previous = AddButton("PreBtn", tr("Previous Image"));
    QPushButton* next = AddButton("NextBtn", tr("Next Image"));
    QPushButton* left = AddButton("LeftRotateBtn", tr("Left Rotate"));
    QPushButton* right = AddButton("RightRotateBtn", tr("Right Rotate"));
    // An explicit hide() is needed: Qt would otherwise show these children together with the bar.
    m_fitSize->hide();
    previous->hide();
    next->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretches at both ends centre the group. A hidden widget takes no room, so the two size
    // buttons share one place and the group stays 210 pixels wide: five buttons of 30 plus gaps of
    // 20, 10, 20 and 10.
    layout->addStretch();
    layout->addWidget(m_originalSize);
    layout->addWidget(m_fitSize);
    layout->addSpacing(20);
    layout->addWidget(zoomIn);
    layout->addSpacing(10);
    layout->addWidget(zoomOut);
    layout->addSpacing(20);
    layout->addWidget(left);
    layout->addSpacing(10);
    layout->addWidget(right);
    layout->addStretch();
    connect(m_originalSize, &QPushButton::clicked, this, &TControlWidget::OnSizeBtnClicked);
    connect(m_fitSize, &QPushButton::clicked, this, &TControlWidget::OnSizeBtnClicked);
    connect(zoomIn, &QPushButton::clicked, this, &TControlWidget::zoomIn);
    connect(zoomOut, &QPushButton::clicked, this, &TControlWidget::zoomOut);
    connect(previous, &QPushButton::clicked, this, &TControlWidget::preImage);
    connect(next, &QPushButton::clicked, this, &TControlWidget::nextImage);
    connect(left, &QPushButton::clicked, this, &TControlWidget::lefetRotate);
    connect(right, &QPushButton::clicked, this, &TControlWidget::rightRotate);
}

QPushButton* TControlWidget::AddButton(const char* name, const QString& tip)
{
    auto* button = new QPushButton(this);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(30, 30);
    button->setToolTip(tip);
    return button;
}

void TControlWidget::OnSizeBtnClicked()
{
    if (sender() == m_fitSize) {
        // The swap comes before the signal, so a connected slot finds the new state and can still
        // change it.
        ShowOrginalSizeBtn();
        emit fitSize();
    } else {
        ShowFitSizeBtn();
        emit orginalSize();
    }
}

void TControlWidget::ShowFitSizeBtn()
{
    m_fitSize->show();
    m_originalSize->hide();
}

void TControlWidget::ShowOrginalSizeBtn()
{
    m_fitSize->hide();
    m_originalSize->show();
}
