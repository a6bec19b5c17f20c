/*
 * Builds a small frameless bubble of fixed size, with a text centred in it and a pointer at its
 * lower edge. ShowAt sets the text and places the bubble, while paintEvent strokes only the
 * outline, since the label child draws the text.
 */
#include "libplayer/TToolTip.h"

#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QVBoxLayout>

namespace libplayer {

TToolTip::TToolTip(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TToolTip"));
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(60, 27);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("TipLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_label);
    hide();
}

void TToolTip::ShowAt(const QPoint& point, const QString& text)
{
    if (m_text.isEmpty() || m_text != text) {
        m_text = text;
        m_label->setText(text);
    }
    show();
    // Centres the bubble on the point and leaves a gap of 5 pixels: for the point (100, 200) its
    // top left corner lands on (70, 168).
    move(point.x() - width() / 2, point.y() - height() - 5);
}

void TToolTip::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const int w = width();
    const int h = height();
    QPolygon outline;
    // At 60 by 27 the tip is at (30, 26), and its base runs from x 26 to 34 at y 23.
    outline << QPoint(1, 1) << QPoint(1, h - 4) << QPoint(w / 2 - 4, h - 4) << QPoint(w / 2, h - 1)
            << QPoint(w / 2 + 4, h - 4) << QPoint(w - 1, h - 4) << QPoint(w - 1, 1) << QPoint(1, 1);
    QPainter painter(this);
    painter.setOpacity(0.8);
    painter.setPen(QColor(80, 100, 125));
    painter.setBrush(Qt::transparent);
    painter.drawPolygon(outline);
}

} // namespace libplayer
