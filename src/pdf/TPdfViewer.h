#pragma once

#include "pdf/TPdfMainFrame.h"
#include "player/TViewerSkin.h"

class TPDFPageControlWidget;
class TPdfReaderWidget;

// The PDF viewer: the tool bar above the page view, wired together, with the process-wide
// reader control over them and its style from the packs of resources/ui under "/PDFReader/ui".
// It is no window of its own: its plug-in holds it.
class TPdfViewer : public TPdfMainFrame
{
    Q_OBJECT
public:
    explicit TPdfViewer(QWidget* parent = nullptr);
    ~TPdfViewer() override;

    // False when a pack could not be registered or a list is missing (nothing applied then).
    bool LoadStyle();
    bool Open(const QString& url);
    void CloseViewer();

    TPDFPageControlWidget* ToolBar() const { return toolBar; }
    TPdfReaderWidget* PageView() const { return pageView; }

public slots:
    void OnShowNormal();
    void OnShowMaximized();
    void OnShowFullScreen();
    void OnShowWindow();
    void OnCloseClean();

private:
    void EmitControlClose();

    TViewerSkin skin;
    TPDFPageControlWidget* toolBar = nullptr;
    TPdfReaderWidget* pageView = nullptr;
};
