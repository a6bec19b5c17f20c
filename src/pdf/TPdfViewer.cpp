/*
 * Stacks the tool bar over the page view and joins them with signals both ways: the bar's page,
 * zoom, rotation, search and hot-area requests go to the page view, and the page view sends its
 * page and zoom back for the bar to show. CloseViewer and the destructor close the page view
 * first, then this widget, then emit close on the current reader control. That control is looked
 * up through Instance each time, because it can be gone or belong to another viewer by then.
 */
#include "pdf/TPdfViewer.h"

#include "app/TSignalBridgeManager.h"
#include "pdf/TPDFPageControlWidget.h"
#include "pdf/TPDFReaderControl.h"
#include "pdf/TPdfReaderWidget.h"

#include <QDebug>
#include <QStackedWidget>
#include <QVBoxLayout>

TPdfViewer::TPdfViewer(QWidget* parent) : TPdfMainFrame(parent), skin(QStringLiteral("/PDFReader/ui"), QString())
{
    setObjectName(QStringLiteral("TMainWindow"));
    LoadStyle();
    toolBar = new TPDFPageControlWidget(this);
    pageView = new TPdfReaderWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(pageView);
    TPDFReaderControl* control = TPDFReaderControl::Create(pageView, toolBar);
    connect(toolBar, &TPDFPageControlWidget::sigStepToPage, pageView, &TPdfReaderWidget::GoToPage);
    connect(toolBar, &TPDFPageControlWidget::sigChangeZoomParam, pageView, &TPdfReaderWidget::SetZoomParam);
    connect(toolBar, &TPDFPageControlWidget::sigRotatePage, pageView, &TPdfReaderWidget::SetRotation);
    connect(toolBar, &TPDFPageControlWidget::sigSearchText, pageView, &TPdfReaderWidget::Search);
    connect(toolBar, &TPDFPageControlWidget::sigZavBtnClicked, pageView, &TPdfReaderWidget::ShowHotAreas);
    connect(pageView, &TPdfReaderWidget::sigJumpToPage, toolBar, &TPDFPageControlWidget::SetCurrentPage);
    connect(pageView, &TPdfReaderWidget::sigSetZoomValue, toolBar, &TPDFPageControlWidget::SetZoomValue);
    connect(pageView, &TPdfReaderWidget::sigZooming, toolBar, &TPDFPageControlWidget::onZooming);
    connect(control, &TPDFReaderControl::showWindow, this, &TPdfViewer::OnShowWindow);
}

// A viewer deletes the control it made; a later viewer's control is that viewer's.
TPdfViewer::~TPdfViewer()
{
    // Qt deletes the child widgets only after this body has run, so pageView is still alive for
    // the close and for the comparison with Reader().
    pageView->close();
    close();
    EmitControlClose();
    TPDFReaderControl* control = TPDFReaderControl::Instance();
    if (control && control->Reader() == pageView)
        delete control;
}

bool TPdfViewer::LoadStyle()
{
    // Both early returns come before setStyleSheet, so a failure leaves the widget with the style
    // it had.
    if (!skin.RegisterResources()) {
        qDebug() << "Error:"
                 << "Register Resource Fail !!!";
        return false;
    }
    QString text;
    if (!skin.StyleSheet(&text))
        return false;
    setStyleSheet(text);
    return true;
}

bool TPdfViewer::Open(const QString& url)
{
    const bool opened = pageView->Open(url, QString(), QString(), QString());
    // Shown even when opening failed, since the page view has its own failure page to display.
    show();
    return opened;
}

void TPdfViewer::CloseViewer()
{
    pageView->close();
    close();
    EmitControlClose();
}

void TPdfViewer::EmitControlClose()
{
    if (TPDFReaderControl* control = TPDFReaderControl::Instance())
        emit control->close();
}

void TPdfViewer::OnShowNormal()
{
    showNormal();
}

void TPdfViewer::OnShowMaximized()
{
    showMaximized();
}

void TPdfViewer::OnShowFullScreen()
{
    showFullScreen();
}

// The player page shows the viewer: its plug-in becomes current in the page's stack.
void TPdfViewer::OnShowWindow()
{
    emit TSignalBridgeManager::Instance()->GoToUrl(QUrl(QStringLiteral("tavelo://player")));
    // The stack is two levels up, with the plug-in in between. Without a parent, or with a
    // grandparent that is not a QStackedWidget, the page switch is skipped and the viewer is still
    // shown.
    QWidget* plugIn = parentWidget();
    if (auto* stack = qobject_cast<QStackedWidget*>(plugIn ? plugIn->parentWidget() : nullptr))
        stack->setCurrentWidget(plugIn);
    // showNormal would end a maximized state, so that state is tested first and kept.
    if (isMaximized())
        showMaximized();
    else
        showNormal();
}

void TPdfViewer::OnCloseClean()
{
    close();
    EmitControlClose();
}
