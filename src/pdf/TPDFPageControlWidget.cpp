/*
 * Builds a bar of fixed height from a zoom, a page and a search tool and carries traffic both
 * ways. User requests leave through signal-to-signal connections, so no method here sees them.
 * State comes in through the setters, which pass it straight to the zoom or page tool. The
 * constructor creates the tools before anything else uses the pointers, and they live as Qt
 * children of the bar.
 */
#include "pdf/TPDFPageControlWidget.h"

#include "pdf/TPdfJumpPageWidget.h"
#include "pdf/TPdfSearchWidget.h"
#include "pdf/TPdfZoomWidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TPDFPageControlWidget::TPDFPageControlWidget(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TPDFPageControlWidget"));
    setFixedHeight(50);
    zoomWidget = new TPdfZoomWidget(this);
    jumpWidget = new TPdfJumpPageWidget(this);
    searchWidget = new TPdfSearchWidget(this);
    auto* highlight = new QLabel(this);
    highlight->setObjectName(QStringLiteral("HighLightLbl"));
    highlight->setFixedHeight(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacing(0);
    row->addWidget(zoomWidget);
    row->addSpacing(10);
    row->addWidget(jumpWidget);
    row->addStretch();
    row->addWidget(searchWidget);
    row->addSpacing(13);
    // Two equal stretches centre the tool row in the height left under the one-pixel line.
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(highlight);
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    connect(jumpWidget, &TPdfJumpPageWidget::StepToPage, this, &TPDFPageControlWidget::sigStepToPage);
    connect(zoomWidget, &TPdfZoomWidget::ChangeZoomParam, this, &TPDFPageControlWidget::sigChangeZoomParam);
    connect(zoomWidget, &TPdfZoomWidget::sigRotatePage, this, &TPDFPageControlWidget::sigRotatePage);
    connect(searchWidget, &TPdfSearchWidget::sigSearchText, this, &TPDFPageControlWidget::sigSearchText);
    connect(searchWidget, &TPdfSearchWidget::sigSearchNextIndex, this, &TPDFPageControlWidget::sigSearchNextIndex);
    connect(searchWidget, &TPdfSearchWidget::sigZavBtnClicked, this, &TPDFPageControlWidget::sigZavBtnClicked);
}

// A tool may still report while Qt deletes the children (the zoom box changes its index as it goes),
// when this bar is no longer whole: its forwarding ends first.
TPDFPageControlWidget::~TPDFPageControlWidget()
{
    // The base class destructors delete the children after this body has run, so the tools still
    // exist here.
    for (QObject* tool :
         {static_cast<QObject*>(zoomWidget), static_cast<QObject*>(jumpWidget), static_cast<QObject*>(searchWidget)})
        disconnect(tool, nullptr, this, nullptr);
}

// Puts zoom and page tools back to their start; the search tool keeps its state.
void TPDFPageControlWidget::Reset()
{
    zoomWidget->Combo()->setCurrentIndex(TPdfZoomWidget::kRealSizeIndex);
    jumpWidget->Reset();
}

void TPDFPageControlWidget::SetCurrentPage(int page)
{
    jumpWidget->SetCurrentPage(page);
}

void TPDFPageControlWidget::SetPageCount(int count)
{
    jumpWidget->SetPageCount(count);
}

// Shows the zoom relative to the screen factor, cut to a whole percent: 1.5 with a screen factor
// of 1.25 gives 120, and 1.0 with 1.5 gives 66.
void TPDFPageControlWidget::SetZoomValue(double factor)
{
    // A hair above, so that real size reads 100 % and not 99 % after the division.
    zoomWidget->ShowPercent(int(factor * 100 / zoomWidget->ScreenFactor() + 1e-6));
}

void TPDFPageControlWidget::ResetZoom()
{
    // QComboBox emits currentIndexChanged only on a real change, so a box already at real size
    // stays quiet.
    zoomWidget->Combo()->setCurrentIndex(TPdfZoomWidget::kRealSizeIndex);
}

void TPDFPageControlWidget::onZooming(bool bZoomIn)
{
    // Calls the button handlers themselves, so zooming from outside takes the same steps as a
    // click.
    if (bZoomIn)
        zoomWidget->OnZoomInBtnClicked();
    else
        zoomWidget->OnZoomOutBtnClicked();
}
