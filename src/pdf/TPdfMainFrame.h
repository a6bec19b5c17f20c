#pragma once

#include "widgets/TMainFrame.h"

// The viewer's frame base: the common frame, also moved by dragging its title area.
class TPdfMainFrame : public TMainFrame
{
    Q_OBJECT
public:
    explicit TPdfMainFrame(QWidget* parent = nullptr);

    bool IsDragging() const { return dragging; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging = false;
    QPoint pressPosition;
    QPoint frameOrigin;
};
