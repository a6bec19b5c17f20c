#pragma once

#include <QLabel>

// Label that reports clicks, optionally underlined like a link. A press of any button followed
// by its release counts as a click, also when the release happens outside the label.
class TClickableLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TClickableLabel(bool underline = false, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());

signals:
    void Clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed = false;
};
