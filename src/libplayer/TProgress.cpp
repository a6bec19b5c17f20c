/*
 * A horizontal slider that watches its own events to show the time under the pointer and to turn a
 * click into a seek. Pointer positions go through FractionAt, which feeds both the bubble's text
 * and the value reported on release. SetDuration has to supply the length in seconds, or the
 * bubble stays at 00:00:00.
 */
#include "libplayer/TProgress.h"

#include "libplayer/TToolTip.h"

#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QTime>

namespace libplayer {

TProgress::TProgress(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("TProgress"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setRange(100, 2000);
    // Without tracking, mouse moves would arrive only while a button is held.
    setMouseTracking(true);
    m_toolTip = new TToolTip(this);
    installEventFilter(this);
}

// 3725 gives 01:02:05, and 90000 wraps to 01:00:00.
QString TProgress::TimeText(qint64 seconds)
{
    return QTime(0, 0).addSecs(int(seconds % 86400)).toString(QStringLiteral("HH:mm:ss"));
}

// Clamped because a drag keeps delivering positions outside the widget: at width 400, x = 100
// gives 0.25 and x = 450 gives 1.
double TProgress::FractionAt(int x) const
{
    if (width() <= 0)
        return 0.0;
    return qBound(0.0, double(x) / width(), 1.0);
}

bool TProgress::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::HoverMove) {
            const int x = event->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(event)->pos().x()
                                                             : static_cast<QHoverEvent*>(event)->pos().x();
            const QString text = TimeText(qint64(m_duration * FractionAt(x)));
            // The bubble follows the pointer sideways but stays at the bar's middle height.
            const QPoint point(mapToGlobal(QPoint(x, 0)).x(), mapToGlobal(QPoint(0, 0)).y() + height() / 2);
            m_toolTip->ShowAt(point, text);
            // Repaints so that the line drawn in paintEvent follows the pointer.
            update();
        } else if (event->type() == QEvent::Leave) {
            m_toolTip->hide();
        }
    }
    return QSlider::eventFilter(watched, event);
}

void TProgress::mousePressEvent(QMouseEvent* event)
{
    QSlider::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void TProgress::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressed) {
        const double fraction = FractionAt(event->pos().x());
        // Fraction 0.25 becomes 1900 * 0.25 + 100 = 575.
        setValue(int((maximum() - minimum()) * fraction) + minimum());
        emit CurrentProgressChang(fraction);
        m_pressed = false;
    }
    QSlider::mouseReleaseEvent(event);
}

void TProgress::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so the marker line lies on top of the groove.
    QSlider::paintEvent(event);
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    if (!rect().contains(pointer))
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    QPainter painter(this);
    painter.setPen(Qt::white);
    painter.drawLine(pointer.x(), groove.top(), pointer.x(), groove.bottom());
}

} // namespace libplayer
