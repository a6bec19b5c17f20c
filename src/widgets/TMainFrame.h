#pragma once

#include <QFrame>

// Base of the viewers' frameless frames: a double click in the title area toggles maximized;
// near the edges a top-level frame offers the system's resize.
class TMainFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TMainFrame(QWidget* parent = nullptr);

    virtual bool IsInTitleArea(int x, int y);
    virtual void OnWindowStateChanged(bool maximized);
    // The edge a point of a frame of this size lies on (none inside).
    static Qt::Edges HitTest(const QPoint& point, const QSize& size);

protected:
    // Hands a press on the resize band of a top-level, normal frame to the system.
    bool StartEdgeResize(QMouseEvent* event);

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
