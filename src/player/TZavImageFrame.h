/*
 * Declares a frame that owns its view and control bar as child widgets and lends both to the
 * shared image view manager. Requests leave through OpenImage, and the slots change how the window
 * is shown.
 */
#pragma once

#include "widgets/TMainFrame.h"

class TControlWidget;
class TImageView;

// The image viewer: the view above its control bar, styled by the "/ImageViewer/ui" packs.
class TZavImageFrame : public TMainFrame
{
    Q_OBJECT
public:
    explicit TZavImageFrame(QWidget* parent);
    ~TZavImageFrame() override;

    bool OpenImage(const QString& url);
    bool IsInTitleArea(int x, int y) override;
    void OnWindowStateChanged(bool maximized) override;
    TImageView* View() const { return m_view; }
    TControlWidget* ControlBar() const { return m_controlBar; }

public slots:
    void OnShowNormal();
    void OnShowMaximized();
    void OnShowFullScreen();
    void OnShowWindow();
    void OnCloseClean();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Both are set once in the constructor and stay valid until Qt deletes the children.
    TImageView* m_view;
    TControlWidget* m_controlBar;
};
