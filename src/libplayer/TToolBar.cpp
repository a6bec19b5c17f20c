/*
 * Shows position, volume and the play, mute and full-screen states, and turns clicks and keys into
 * signals. The visible button of a pair is the state: m_play is visible while playing and m_pause
 * while paused, so a click on either asks for the opposite. Position reports come in through
 * SetCurrentProgress and seeks go out as CurrentProgressChanged. m_pendingSeek links the two: -1.0
 * means no seek is waiting, and another value lets the next report jump. SetDuration has to come
 * before the reports, which are scaled by it.
 */
#include "libplayer/TToolBar.h"

#include "libplayer/TProgress.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <cmath>

namespace libplayer {

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    // Without focus the buttons leave Space to HandleKeyPress; a focused push button would take it
    // as a click.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TToolBar::TToolBar(QWidget* parent, int uiStyle, int kind) : QLabel(parent), m_uiStyle(uiStyle), m_kind(kind)
{
    setObjectName(QStringLiteral("TToolBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kind == 1 ? 50 : 40);
    CreateChildren();
    // Style 1 overrides the height chosen by kind and hides the four buttons that LayoutChildren
    // leaves out for it; shown, they would sit unplaced over the other controls.
    if (uiStyle == 1) {
        setFixedHeight(41);
        m_next->hide();
        m_prev->hide();
        m_fullScreen->hide();
        m_exitFullScreen->hide();
    }
    LayoutChildren();
    // Connected before StyleChildren so that its setValue(25) reaches OnVolume and sets the first
    // tool tip, 25%.
    ConnectChildren();
    StyleChildren();
}

void TToolBar::CreateChildren()
{
    m_progress = new TProgress(this);
    m_unmute = MakeButton(this, "ButtonUnmute");
    m_mute = MakeButton(this, "ButtonMute");
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("SliderVolume"));
    m_prev = MakeButton(this, "ButtonPrev");
    m_next = MakeButton(this, "ButtonNext");
    m_play = MakeButton(this, "ButtonPlay");
    m_pause = MakeButton(this, "ButtonPause");
    m_currentTime = new QLabel(QStringLiteral("00:00:00"), this);
    m_currentTime->setObjectName(QStringLiteral("LabelCurrentTime"));
    m_totalTime = new QLabel(QStringLiteral("00:00:00"), this);
    m_totalTime->setObjectName(QStringLiteral("LabelTotalTime"));
    m_fullScreen = MakeButton(this, "ButtonFullScreen");
    m_exitFullScreen = MakeButton(this, "ButtonExitFullScreen");
    m_prev->hide();
    m_next->hide();
}

void TToolBar::LayoutChildren()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(15);
    if (m_uiStyle == 0) {
        layout->addWidget(m_prev);
        layout->addSpacing(12);
    }
    // Both buttons of a pair are laid out; a hidden widget takes no room, so the visible one fills
    // the place.
    layout->addWidget(m_play);
    layout->addWidget(m_pause);
    if (m_uiStyle == 0) {
        layout->addSpacing(12);
        layout->addWidget(m_next);
    }
    layout->addSpacing(15);
    layout->addWidget(m_currentTime);
    layout->addSpacing(10);
    layout->addWidget(m_progress);
    layout->addSpacing(10);
    layout->addWidget(m_totalTime);
    layout->addSpacing(15);
    layout->addWidget(m_unmute);
    layout->addWidget(m_mute);
    layout->addSpacing(5);
    layout->addWidget(m_volume);
    if (m_uiStyle == 0 && m_kind == 1) {
        layout->addSpacing(25);
        layout->addWidget(m_fullScreen);
        layout->addWidget(m_exitFullScreen);
    }
    layout->addSpacing(14);
}

void TToolBar::ConnectChildren()
{
    connect(m_play, &QPushButton::clicked, this, &TToolBar::Pause);
    connect(m_pause, &QPushButton::clicked, this, &TToolBar::Play);
    connect(m_unmute, &QPushButton::clicked, this, &TToolBar::OnMute);
    connect(m_mute, &QPushButton::clicked, this, &TToolBar::OnUnmute);
    connect(m_fullScreen, &QPushButton::clicked, this, [this] { emit FullScreenChanged(true); });
    connect(m_exitFullScreen, &QPushButton::clicked, this, [this] { emit FullScreenChanged(false); });
    connect(m_volume, &QSlider::valueChanged, this, &TToolBar::OnVolume);
    connect(m_progress, &TProgress::CurrentProgressChang, this, &TToolBar::OnCurrentProgressChanged);
    connect(m_prev, &QPushButton::clicked, this, &TToolBar::prev);
    connect(m_next, &QPushButton::clicked, this, &TToolBar::next);
}

void TToolBar::StyleChildren()
{
    m_currentTime->setAttribute(Qt::WA_TranslucentBackground);
    m_totalTime->setAttribute(Qt::WA_TranslucentBackground);
    for (QWidget* w : {static_cast<QWidget*>(m_play), static_cast<QWidget*>(m_pause), static_cast<QWidget*>(m_volume),
                       static_cast<QWidget*>(m_mute), static_cast<QWidget*>(m_unmute),
                       static_cast<QWidget*>(m_fullScreen), static_cast<QWidget*>(m_exitFullScreen)})
        w->setCursor(Qt::PointingHandCursor);
    m_volume->setFocusPolicy(Qt::NoFocus);
    m_play->show();
    m_pause->hide();
    m_mute->hide();
    m_exitFullScreen->hide();
    m_prev->setToolTip(tr("Previous one"));
    m_next->setToolTip(tr("Next one"));
    m_play->setToolTip(tr("Pause(Space)"));
    m_pause->setToolTip(tr("Play(Space)"));
    m_unmute->setToolTip(tr("Unmute(Ctrl + M)"));
    m_mute->setToolTip(tr("Mute(Ctrl + M)"));
    m_fullScreen->setToolTip(tr("Full Screen"));
    m_exitFullScreen->setToolTip(tr("Exit Full Screen"));
    m_prev->setFixedSize(12, 12);
    m_next->setFixedSize(12, 12);
    m_play->setFixedSize(11, 12);
    m_pause->setFixedSize(11, 12);
    m_mute->setFixedSize(18, 14);
    m_unmute->setFixedSize(18, 14);
    m_fullScreen->setFixedSize(21, 21);
    m_exitFullScreen->setFixedSize(21, 21);
    m_volume->setMinimumSize(12, 12);
    m_volume->setMaximumWidth(75);
    m_volume->setRange(0, 100);
    m_volume->setValue(25);
    m_volume->installEventFilter(this);
}

bool TToolBar::IsPlayingShown() const
{
    // isHidden tells what was last asked of the button itself; isVisible would be false for both
    // buttons while the toolbar is not on screen.
    return !m_play->isHidden();
}

void TToolBar::SetCurrentProgress(double progress)
{
    // The slider range is read once, at the first report, and a later change of it is not noticed.
    // Taking this report as the last one makes its jump 0, so the test below does not reject it.
    if (!m_rangeKnown) {
        m_rangeKnown = true;
        m_rangeMinimum = m_progress->minimum();
        m_rangeMaximum = m_progress->maximum();
        m_range = m_rangeMaximum - m_rangeMinimum;
        m_lastProgress = progress;
    }
    // A range of 1000 and 100 seconds give 0.01: a report that far or farther from the last
    // accepted one is dropped, unless a seek is waiting or the report is 0. A dropped report does
    // not become the new reference.
    const double threshold = m_range / m_duration / 1000;
    if (std::fabs(m_lastProgress - progress) >= threshold && m_pendingSeek == -1.0 && progress != 0) {
        qDebug() << "TToolBar::SetCurrentProgress"
                 << "error postion ::"
                 << "progress:" << progress << " "
                 << "pProgres:" << m_lastProgress << " "
                 << "rangeProgress:" << m_range << " "
                 << "mdDuration:" << m_duration << " "
                 << "mdSetProgress:" << m_pendingSeek << " ";
        return;
    }
    m_pendingSeek = -1.0;
    m_lastProgress = progress;
    // With a range of 0 to 1000 and 200 seconds, 0.25 gives slider value 250 and the text for 50
    // seconds. Fractions are cut off, not rounded.
    const int value = int(m_range * progress + m_rangeMinimum);
    m_progress->setValue(value);
    m_lastPositionValue = value;
    const QString text = TProgress::TimeText(qint64(m_duration * progress));
    if (m_currentTime->text() != text)
        m_currentTime->setText(text);
}

void TToolBar::SetDuration(qint64 seconds)
{
    // Anything but -1.0 lets the next report through, so new media may start far from the old
    // position.
    m_pendingSeek = 0.0;
    m_progress->SetDuration(seconds);
    m_totalTime->setText(TProgress::TimeText(seconds));
    m_duration = double(seconds);
}

void TToolBar::Play()
{
    if (!m_controlsEnabled)
        return;
    // The buttons change before the signal, so a slot that asks IsPlayingShown gets the new state.
    m_play->show();
    m_pause->hide();
    emit PlayStateChanged(true);
}

void TToolBar::Pause()
{
    if (!m_controlsEnabled)
        return;
    m_play->hide();
    m_pause->show();
    emit PlayStateChanged(false);
}

void TToolBar::TogglePlay()
{
    SetPlaying(!IsPlayingShown());
}

void TToolBar::SetPlaying(bool play)
{
    if (play)
        Play();
    else
        Pause();
}

void TToolBar::SetPlayButtons(bool playing)
{
    if (!m_controlsEnabled)
        return;
    // Unlike Play and Pause this emits nothing, so it can show a state the listeners already know.
    m_play->setVisible(playing);
    m_pause->setVisible(!playing);
}

void TToolBar::SetControlsEnabled(bool enabled)
{
    // The flag stops play, pause and slider seeks; volume and mute keep working while it is off.
    m_controlsEnabled = enabled;
    m_progress->setEnabled(enabled);
}

void TToolBar::SetPrevEnabled(bool enabled)
{
    m_prev->setEnabled(enabled);
    m_prev->setToolTip(enabled ? tr("Previous one") : tr("First one"));
}

void TToolBar::SetNextEnabled(bool enabled)
{
    m_next->setEnabled(enabled);
    m_next->setToolTip(enabled ? tr("Next one") : tr("Last one"));
}

void TToolBar::ShowFullScreenButton(bool show)
{
    if (m_uiStyle != 0)
        return;
    m_fullScreen->setVisible(show);
    m_exitFullScreen->hide();
}

void TToolBar::SetFullScreenButton(bool fullScreen)
{
    if (m_uiStyle != 0)
        return;
    m_fullScreen->setVisible(!fullScreen);
    m_exitFullScreen->setVisible(fullScreen);
}

void TToolBar::SetMute(bool mute)
{
    if (mute == !m_mute->isHidden())
        return;
    if (mute)
        OnMute();
    else
        OnUnmute();
}

void TToolBar::OnMute()
{
    // A second mute would save the 0 set below and lose the level to return to.
    if (!m_mute->isHidden())
        return;
    m_mute->show();
    m_unmute->hide();
    m_savedVolume = m_volume->value();
    m_volume->setValue(0);
    emit MuteStateChanged(true);
}

void TToolBar::OnUnmute()
{
    if (m_mute->isHidden())
        return;
    m_mute->hide();
    m_unmute->show();
    // Listeners hear of the unmute before the volume comes back; OnMute sends its volume change
    // first and the mute state after it.
    emit MuteStateChanged(false);
    m_volume->setValue(m_savedVolume);
}

void TToolBar::OnVolume(int value)
{
    m_volume->setToolTip(QString::number(value) + QLatin1Char('%'));
    emit VolumeChanged(double(value) / m_volume->maximum());
}

bool TToolBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_volume && FilterVolumeSlider(event))
        return true;
    return QLabel::eventFilter(watched, event);
}

// A click on the slider jumps to the clicked level on release, and unmutes there when muted.
bool TToolBar::FilterVolumeSlider(QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const int span = m_volume->maximum() - m_volume->minimum();
    const int width = qMax(1, m_volume->width());
    // With a width of 75 and a range of 0 to 100, x = 30 gives 40. The bounds matter for a release
    // outside the slider, where x may be negative or beyond the width.
    const int v = qBound(m_volume->minimum(), m_volume->minimum() + mouse->pos().x() * span / width,
                         m_volume->maximum());
    // A press more than 4 steps from the current level is swallowed, so the slider does not page
    // towards it; a closer one goes on to the slider, which can then start a drag.
    if (event->type() == QEvent::MouseButtonPress)
        return std::abs(v - m_volume->value()) > 4;
    if (!m_mute->isHidden()) {
        // OnUnmute restores m_savedVolume, so the clicked level goes there first; otherwise the
        // old level would be sent out in passing.
        m_savedVolume = v;
        OnUnmute();
    }
    m_volume->setValue(v);
    return true;
}

void TToolBar::OnCurrentProgressChanged(double progress)
{
    if (!m_controlsEnabled)
        return;
    // While the last accepted report is still at the slider's start, a move is put back and no
    // seek leaves.
    if (m_lastPositionValue == m_progress->minimum()) {
        m_progress->setValue(m_lastPositionValue);
        return;
    }
    m_pendingSeek = progress;
    emit CurrentProgressChanged(progress);
}

void TToolBar::EmitKeySeek(int value)
{
    // SetCurrentProgress only compares this with -1.0, so a slider value serves as well as a
    // fraction. The slider is not moved here but follows with the next report. With a range of 0
    // to 1000, Right at 300 passes 400 and sends 0.4.
    m_pendingSeek = value;
    const int span = m_progress->maximum() - m_progress->minimum();
    emit CurrentProgressChanged(qBound(0.0, double(value - m_progress->minimum()) / span, 1.0));
}

void TToolBar::HandleKeyPress(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        EmitKeySeek(qMax(m_progress->minimum(), m_progress->value() - 100));
        break;
    case Qt::Key_Right:
        EmitKeySeek(qMin(m_progress->maximum(), m_progress->value() + 100));
        break;
    case Qt::Key_Down:
        m_volume->setValue(qMax(0, m_volume->value() - 1));
        break;
    case Qt::Key_Up:
        m_volume->setValue(qMin(100, m_volume->value() + 1));
        break;
    case Qt::Key_Space:
        if (m_controlsEnabled) {
            // A visible m_pause means paused now, so this is the state to go to: true starts
            // playing.
            const bool playing = !m_pause->isHidden();
            SetPlayButtons(playing);
            emit PlayStateChanged(playing);
        }
        break;
    case Qt::Key_Escape:
        // Only a request: the buttons swap when SetFullScreenButton is called.
        emit FullScreenChanged(false);
        break;
    default:
        break;
    }
}

void TToolBar::paintEvent(QPaintEvent* /*event*/)
{
    // The widget's background is translucent, so the bar paints its own, at 80 percent opacity and
    // without an outline; the child widgets draw over it.
    QPainter painter(this);
    painter.setPen(Qt::transparent);
    painter.setOpacity(0.8);
    painter.setBrush(m_kind == 0 ? QColor(3, 11, 32) : QColor(3, 3, 3));
    painter.drawRect(rect());
}

void TToolBar::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(Qt::ArrowCursor);
    event->accept();
}

} // namespace libplayer
