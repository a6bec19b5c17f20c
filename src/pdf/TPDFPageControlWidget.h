#pragma once

#include "pdf/TPdfZoomParam.h"

#include <QFrame>

class TPdfJumpPageWidget;
class TPdfSearchWidget;
class TPdfZoomWidget;

// The tool bar above the page view: zoom, page and search tools, whose requests leave as its own
// signals; the page view's page and zoom reports come back through its operations.
class TPDFPageControlWidget : public QFrame
{
    Q_OBJECT
public:
    explicit TPDFPageControlWidget(QWidget* parent = nullptr);
    ~TPDFPageControlWidget() override;

    void Reset();
    void SetCurrentPage(int page);
    void SetPageCount(int count);
    void SetZoomValue(double factor);
    void ResetZoom();

    TPdfZoomWidget* ZoomWidget() const { return zoomWidget; }
    TPdfJumpPageWidget* JumpWidget() const { return jumpWidget; }
    TPdfSearchWidget* SearchWidget() const { return searchWidget; }

signals:
    void sigStepToPage(int pageIndex);
    void sigChangeZoomParam(TPdfZoomParam param);
    void sigRotatePage(int iValue);
    void sigSearchText(QString text);
    void sigSearchNextIndex();
    void sigZavBtnClicked(bool show);

public slots:
    void onZooming(bool bZoomIn);

private:
    TPdfZoomWidget* zoomWidget = nullptr;
    TPdfJumpPageWidget* jumpWidget = nullptr;
    TPdfSearchWidget* searchWidget = nullptr;
};
