/*
 * Draws a page scaled to the widget and flashes an outline on it by changing the fill's alpha on a
 * timer. SetHotAreaPage only stores the page and the area; StartShowHotArea builds the outline,
 * loads the settings and starts the timer. Each onTimer call moves the alpha one step and asks for
 * a repaint, and paintEvent fills the outline with the current colour. The outline is kept in
 * image pixels throughout, and only the painter scales it.
 */
#include "player/THotAreaWidget.h"

#include "app/THotAreaSettings.h"

#include <QDebug>
#include <QPainter>

#include <cstdlib>

namespace {

// One rise or one fall should last about this long.
constexpr int kHalfFlashMs = 500;

} // namespace

THotAreaWidget::THotAreaWidget(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    connect(&m_timer, &QTimer::timeout, this, &THotAreaWidget::onTimer);
}

void THotAreaWidget::SetHotAreaPage(const THotArea& area, const QImage& pageImage)
{
    m_area = area;
    m_pageImage = pageImage;
}

void THotAreaWidget::ClearHotArea()
{
    // A flash must not go on over a page that is gone.
    StopShowHotArea();
    m_area = THotArea();
    m_pageImage = QImage();
    m_outline = QPainterPath();
}

void THotAreaWidget::StartShowHotArea()
{
    StopShowHotArea();
    qDebug() << "THotAreaWidget::StartShowHotArea"
             << "start";
    QPainterPath built = m_area.Outline();
    built.closeSubpath();
    QPainterPath page;
    page.addRect(QRectF(0, 0, m_pageImage.width(), m_pageImage.height()));
    // Cutting the outline to the page keeps the fill off the grey margin around the image.
    m_outline = built.intersected(page);
    LoadSettings();
    // With a limit of 0 the timer stays off and the alpha stays 0, so the page appears without a
    // visible mark.
    if (m_flashLimit > 0) {
        m_timer.setInterval(m_interval);
        m_timer.start();
        qDebug() << "THotAreaWidget::StartShowHotArea" << m_outline.boundingRect() << m_interval << "end";
    }
    update();
}

void THotAreaWidget::StopShowHotArea()
{
    qDebug() << "THotAreaWidget::StopShowHotArea";
    m_timer.stop();
    m_currentAlpha = 0;
    update();
}

void THotAreaWidget::LoadSettings()
{
    m_step = 1;
    m_interval = 10;
    m_red = m_green = m_blue = 0;
    m_maxAlpha = 50;
    m_flashLimit = 2;
    m_currentAlpha = 0;
    m_rising = true;
    m_flashesDone = 0;
    const THotAreaSettings settings = THotAreaSettings::Read();
    settings.WriteAll();
    m_flashLimit = settings.duration;
    const int alpha = settings.alpha;
    m_red = settings.red;
    m_green = settings.green;
    m_blue = settings.blue;
    // The setting is a percentage, the colour needs 0 to 255: 50 gives 127.5, cut to 127.
    m_maxAlpha = static_cast<int>(alpha / 100.0 * 255.0);
    ChooseStepAndInterval();
    qDebug() << "THotAreaWidget::LoadSettings"
             << "hotarea param" << m_step << m_interval << m_maxAlpha << m_flashLimit << m_interval * m_maxAlpha;
}

// Tries every pair of step and interval and keeps the one whose rise comes closest to
// kHalfFlashMs; on a tie the earlier pair, with the smaller step, wins. For a maximum of 127, step
// 5 gives 127 / 5 = 25 ticks, and 25 ticks of 20 ms make exactly 500.
void THotAreaWidget::ChooseStepAndInterval()
{
    // From 25 levels on, 20 ms a tick is enough to fill 500 ms. Fewer levels need longer ticks: 5
    // levels take 100 ms each.
    const int maxInterval = m_maxAlpha >= 25 ? 20 : 500;
    int bestCost = -1;
    for (int step = 1; step <= 10; ++step) {
        for (int interval = 1; interval <= maxInterval; ++interval) {
            const int cost = std::abs(kHalfFlashMs - interval * (m_maxAlpha / step));
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                m_step = step;
                m_interval = interval;
            }
        }
    }
}

void THotAreaWidget::onTimer()
{
    if (m_rising) {
        m_currentAlpha += m_step;
        if (m_currentAlpha >= m_maxAlpha) {
            // The last step may overshoot, as from 125 to 130 with a maximum of 127, so both ends
            // are clamped.
            m_currentAlpha = m_maxAlpha;
            m_rising = false;
        }
    } else {
        m_currentAlpha -= m_step;
        if (m_currentAlpha <= 0) {
            m_currentAlpha = 0;
            // A flash counts once it has risen and fallen back to 0. A limit equal to kMaxDuration
            // is never reached: the flashing goes on until StopShowHotArea.
            ++m_flashesDone;
            m_rising = true;
            if (m_flashLimit != 0 && m_flashLimit != THotAreaSettings::kMaxDuration && m_flashesDone >= m_flashLimit) {
                StopShowHotArea();
                m_currentAlpha = 0;
            }
        }
    }
    update();
}

// Shrinks to fit but never enlarges. A 1000 x 2000 image in 800 x 600 first becomes 800 x 1600,
// then 300 x 600, placed at (250, 0). The products are taken in 64 bits so that large sizes do not
// overflow.
QRect THotAreaWidget::FittedRect(const QSize& imageSize, const QSize& widgetSize)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return QRect();
    int width = imageSize.width();
    int height = imageSize.height();
    if (width > widgetSize.width()) {
        height = static_cast<int>(qint64(height) * widgetSize.width() / width);
        width = widgetSize.width();
    }
    if (height > widgetSize.height()) {
        width = height > 0 ? static_cast<int>(qint64(width) * widgetSize.height() / height) : 0;
        height = widgetSize.height();
    }
    return QRect((widgetSize.width() - width) / 2, (widgetSize.height() - height) / 2, width, height);
}

void THotAreaWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::gray);
    if (m_pageImage.isNull())
        return;
    const QRect fitted = FittedRect(m_pageImage.size(), size());
    if (fitted.isEmpty())
        return;
    // One scale for the page and its outline, so the area stays on the spot it marks.
    const qreal scale = qreal(fitted.width()) / m_pageImage.width();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The move must come before the scaling, because the offset is in widget pixels; after both,
    // image coordinates can be drawn directly.
    painter.translate(fitted.topLeft());
    painter.scale(scale, scale);
    painter.drawImage(QPointF(0, 0), m_pageImage);
    painter.fillPath(m_outline, QBrush(FillColor(), Qt::SolidPattern));
}
