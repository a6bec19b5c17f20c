/*
 * Pairs a mouse press with the following release through one flag and emits Clicked.
 */
#include "widgets/TClickableLabel.h"

#include <QApplication>

TClickableLabel::TClickableLabel(bool underline, QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags)
{
    setCursor(Qt::PointingHandCursor);
    if (underline) {
        QFont underlined = QApplication::font();
        underlined.setUnderline(true);
        setFont(underlined);
    }
}

void TClickableLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    pressed = true;
}

void TClickableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (pressed) {
        // Lowered before the signal, so a receiver that opens a dialog or deletes the label leaves
        // nothing to do afterwards.
        pressed = false;
        emit Clicked();
    }
}
