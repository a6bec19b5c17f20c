/*
 * Draws a scrolling row of random level bars into an off-screen picture and paints that picture
 * shifted to the left. While the timer runs, each tick moves the shift by one pixel, and after
 * eight pixels the picture is drawn again with the row one bar further on. The bar list, the
 * picture and the offset are shared by the timer, the state changes and painting, so they are
 * reset together. Dropped files leave as a signal.
 */
#include "libplayer/TAudioTrackWidget.h"

#include "libplayer/TMediaDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>

namespace libplayer {

const QString TAudioTrackWidget::kSuffixes = QStringLiteral("|MP3|WMA|OGG|WAV|AAC|APE|AC3|FLAC|");

TAudioTrackWidget::TAudioTrackWidget(QWidget* parent, int uiStyle)
    : QFrame(parent), m_scale(uiStyle == 2 ? 8.0 / 21.0 : 1.0)
{
    setObjectName(QStringLiteral("TAudioTrackWidget"));
    setAcceptDrops(true);
    resize(800, 600);
    // The picture is 8 pixels wider than the widget's starting width, 808 for 800, so the right
    // edge stays covered at the largest shift.
    m_picture = new QPixmap(width() + 8, height() / 2);
    m_picture->fill(Qt::transparent);
    m_timer = new QTimer(this);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &TAudioTrackWidget::OnTimeout);
}

TAudioTrackWidget::~TAudioTrackWidget()
{
    delete m_picture;
}

bool TAudioTrackWidget::IsRunning() const
{
    return m_timer->isActive();
}

QSize TAudioTrackWidget::GetPictureSize() const
{
    return m_picture->size();
}

void TAudioTrackWidget::SetState(int state)
{
    switch (state) {
    case 0:
        m_timer->stop();
        update();
        break;
    case 1:
        // After state 2 the picture stays blank for the first eight ticks, as the ninth is the
        // first to draw bars.
        m_timer->start(10);
        break;
    case 2:
    case 3:
        m_timer->stop();
        m_bars.clear();
        m_offset = 0;
        if (state == 2)
            m_picture->fill(Qt::transparent);
        else
            onChangeTrack();
        update();
        break;
    default:
        break;
    }
}

void TAudioTrackWidget::OnTimeout()
{
    // The offset runs from 1 to 8 while scrolling. At one tick per 10 ms, a new picture is due
    // about every 80 ms.
    if (m_offset == 8) {
        onChangeTrack();
        m_offset = 0;
    }
    ++m_offset;
    update();
}

void TAudioTrackWidget::onChangeTrack()
{
    // At 10 pixels a bar, 110 bars span 1100 pixels, more than the picture's width. The kind must
    // stay within 0 to 3: other values add no bars, and this loop would not end.
    while (m_bars.size() < 110)
        m_bars.append(MakeShape(std::rand() % 4));
    m_picture->fill(Qt::transparent);
    QPainter painter(m_picture);
    const int h = height();
    int x = 1;
    for (int& bar : m_bars) {
        // bar is a reference, so a small bar keeps what is added and may grow again at the next
        // redraw until it reaches 4.
        if (bar < 4)
            bar += std::rand() % 4;
        PaintBar(painter, x, bar, h);
        x += 10;
    }
    // Dropping the first bar moves the row on by one place for the next picture.
    m_bars.removeFirst();
}

// Centres the bar on height / 2 and adds a faint shade at both ends that grows with it. At scale
// 1, height 600 and bar 100, the level starts at 251 and is 98 high; c is 25, so the shades start
// at 225 and 350.
void TAudioTrackWidget::PaintBar(QPainter& painter, int x, int bar, int height) const
{
    const QColor level(50, 199, 239);
    painter.setOpacity(1.0);
    painter.setPen(level);
    painter.setBrush(level);
    painter.drawRect(x - 1, (height - bar) / 2 + 1, 4, bar - 2);
    const QColor shade(4, 15, 41);
    painter.setOpacity(0.3);
    painter.setPen(shade);
    painter.setBrush(shade);
    const int c = int(bar / (m_scale * 200 * 0.5) * (m_scale * 25 - 3) + 3);
    painter.drawRect(x, (height - bar) / 2 - c, 2, c);
    painter.drawRect(x, (bar + height) / 2, 2, c);
}

// Builds a rising and falling run, then adds noise. Kind 0 at scale 1 has 33 bars and step 132 /
// 33 = 4: the height climbs from 2 to 66 in 16 steps, then falls to -2 before noise of up to 29
// either way.
QList<int> TAudioTrackWidget::MakeShape(int kind) const
{
    static const struct {
        int count;
        double divisor;
        bool large;
    } kShapes[] = {{33, 3.0, false}, {33, 1.0, true}, {20, 4.0, false}, {20, 1.5, true}};
    if (kind < 0 || kind > 3)
        return {};
    const auto& shape = kShapes[kind];
    const int step = (2 * int(m_scale * 200 / shape.divisor)) / shape.count;
    QList<int> run;
    int c = 2;
    for (int i = 0; i < shape.count; ++i) {
        c += i < shape.count / 2 ? step : -step;
        run.append(c);
    }
    const int amplitude = shape.large ? 70 : 30;
    for (int& value : run) {
        const int r = std::rand();
        value += r % 2 == 0 ? -(r % amplitude) : r % amplitude;
        // Mirrors negative heights, so that no bar in the run is below 0.
        if (value < 1)
            value = -value;
    }
    return run;
}

void TAudioTrackWidget::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(rect().left() - m_offset, rect().top(), *m_picture);
}

void TAudioTrackWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag is welcomed here; the suffixes are checked only when the file is dropped.
    event->acceptProposedAction();
}

void TAudioTrackWidget::dropEvent(QDropEvent* event)
{
    QString path;
    QString name;
    if (TMediaDrop::Accept(event->mimeData(), kSuffixes, &path, &name))
        emit sigPlayMedia(path, name);
}

} // namespace libplayer
