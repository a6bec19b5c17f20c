/*
 * Keeps zoom, rotation and fit as whole numbers and turns them into the view's transform. The zoom
 * paths end in ApplyTransform, which rebuilds the matrix and then calls UpdateDragMode to choose
 * between panning and rubber band. While m_autoFit is set, a resize fits the image again;
 * ShowActualSize and ZoomBy clear it. Background painting is handed to the scene when that is a
 * TImageScene.
 */
#include "player/TImageView.h"

#include "player/TImageScene.h"

#include <QWheelEvent>

#include <algorithm>

namespace {
const QColor kBackground(238, 243, 250, 255);
}

TImageView::TImageView(QWidget* parent) : QGraphicsView(parent)
{
    setObjectName(QStringLiteral("TImageView"));
    setMouseTracking(true);
    setRubberBandSelectionMode(Qt::IntersectsItemBoundingRect);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    viewport()->installEventFilter(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TImageView::ResetState()
{
    m_scale = -1;
    m_autoFit = true;
    m_fitScale = 0;
    m_rotation = 0;
}

void TImageView::ApplyTransform(double factor)
{
    QTransform transform;
    transform.rotate(m_rotation);
    transform.scale(factor, factor);
    setTransform(transform);
    UpdateDragMode();
}

void TImageView::SetScale(int percent)
{
    m_scale = percent;
    ApplyTransform(percent / 100.0);
}

void TImageView::FitToView()
{
    m_autoFit = true;
    auto* imageScene = qobject_cast<TImageScene*>(scene());
    if (!imageScene || imageScene->width() <= 0 || imageScene->height() <= 0)
        return;
    const QRect view = rect();
    // Both percentages are cut to whole numbers and the smaller wins, so both sides fit: a
    // 1000x2000 image in an 800x600 view gives min(30, 80) = 30.
    m_fitScale = std::min(int(view.height() * 100 / imageScene->height()),
                          int(view.width() * 100 / imageScene->width()));
    SetScale(m_fitScale);
}

void TImageView::ShowActualSize()
{
    m_autoFit = false;
    m_scale = 100;
    ApplyTransform(1.0);
}

void TImageView::ZoomBy(int delta)
{
    // The lower limit is 25, or the fit scale where that is smaller, so an image fitted at 12
    // percent stops at 12 when zoomed out.
    const int lower = m_fitScale < 25 ? m_fitScale : 25;
    const int scale = std::max(std::min(m_scale + delta, 3200), lower);
    m_autoFit = false;
    SetScale(scale);
}

void TImageView::RotateBy(int degrees)
{
    if (!scene())
        return;
    int sum = m_rotation + degrees;
    // Quarter turns stay within 0 to 270: 270 + 90 becomes 0, and 0 - 90 becomes 270.
    if (sum >= 360)
        sum %= 360;
    else if (sum < 0)
        sum += 360;
    m_rotation = sum;
    QTransform current = transform();
    current.rotate(degrees);
    setTransform(current);
    UpdateDragMode();
}

void TImageView::UpdateDragMode()
{
    if (!scene()) {
        setDragMode(RubberBandDrag);
        return;
    }
    const double width = scene()->width() * m_scale / 100;
    const double height = scene()->height() * m_scale / 100;
    const QRect view = rect();
    // At 90 and 270 degrees the sides swap, so the image's width is measured against the view's
    // height.
    const bool even = (m_rotation / 90) % 2 == 0;
    const bool larger = even ? (height > view.height() || width > view.width())
                             : (width > view.height() || height > view.width());
    setDragMode(larger ? ScrollHandDrag : RubberBandDrag);
}

void TImageView::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (auto* imageScene = qobject_cast<TImageScene*>(scene())) {
        imageScene->DrawImage(painter, rect, mapToScene(frameRect()).boundingRect());
        return;
    }
    painter->fillRect(rect, kBackground);
    QGraphicsView::drawBackground(painter, rect);
}

bool TImageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->angleDelta().y() != 0) {
            // A usual wheel notch of 120 changes the zoom by 12 percentage points; returning true
            // keeps the view from scrolling as well.
            ZoomBy(wheel->angleDelta().y() / 10);
            return true;
        }
    }
    return QGraphicsView::eventFilter(watched, event);
}

void TImageView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (m_autoFit)
        FitToView();
}
