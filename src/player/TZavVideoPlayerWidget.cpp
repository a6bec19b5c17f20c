/*
 * Drives libplayer's video through a TMediaPlayerHost and mirrors its state in m_paused. Commands
 * go down through the host, and screen and play state changes come back through OnVideoReceiveMsg,
 * which passes them to the page as signals.
 */
#include "player/TZavVideoPlayerWidget.h"

#include "libplayer/IMediaPlayer.h"

#include <QDebug>

TZavVideoPlayerWidget::TZavVideoPlayerWidget(QStackedWidget* parent)
    : TPlayItemWidget(parent), m_skin(TViewerSkin::PlayerSkin())
{
    setObjectName(QStringLiteral("TZavVideoPlayerWidget"));
    // The slot is named as text, so the compiler does not notice when it is renamed. Messages
    // whose ntype differs from the 1 given here are ignored by the slot.
    m_player = new TMediaPlayerHost(this, this, 1, "OnVideoReceiveMsg");
    m_skin.RegisterResources();
    m_skin.ApplyTo(this);
}

TZavVideoPlayerWidget::~TZavVideoPlayerWidget()
{
    delete m_player;
}

QStringList TZavVideoPlayerWidget::SupportedFormats()
{
    return {QStringLiteral("mepg"), QStringLiteral("avi"),  QStringLiteral("mov"), QStringLiteral("asf"),
            QStringLiteral("wmv"),  QStringLiteral("navi"), QStringLiteral("mkv"), QStringLiteral("rmvb"),
            QStringLiteral("flv"),  QStringLiteral("mp4"),  QStringLiteral("mp5")};
}

bool TZavVideoPlayerWidget::Play(const QString& url, qint64 size)
{
    Stop();
    const bool taken = m_player->Play(url, size);
    // Must follow Stop, which sets the flag to true.
    m_paused = false;
    return taken;
}

void TZavVideoPlayerWidget::TogglePlay()
{
    // The flag flips ahead of the player; the next play state message sets it anew.
    m_paused = !m_paused;
    m_player->TogglePlay();
}

bool TZavVideoPlayerWidget::Stop()
{
    m_player->Stop();
    m_paused = true;
    return true;
}

int TZavVideoPlayerWidget::GetType()
{
    return 2;
}

bool TZavVideoPlayerWidget::IsPaused()
{
    return m_paused;
}

void TZavVideoPlayerWidget::SetPlaying(bool play)
{
    m_player->SetPlaying(play);
}

void TZavVideoPlayerWidget::OnVideoReceiveMsg(int nMsgType, QVariant data, int ntype)
{
    if (ntype != 1)
        return;
    if (nMsgType == ENT_Screen_Mode_Change) {
        // A value that is not a number becomes 0 here and so means normal screen. Modes other than
        // 0 and 1 change nothing.
        const int mode = data.toInt();
        if (mode == 0) {
            emit NormalScreen();
            showNormal();
        } else if (mode == 1) {
            emit FullScreen();
            showMaximized();
        }
    } else if (nMsgType == ENT_Play_State_Change) {
        qDebug() << "TZavVideoPlayerWidget::OnVideoReceiveMsg" << __LINE__ << "ENT_Play_State_Change:" << 3;
        const bool ended = data == QVariant(2);
        const bool failed = data == QVariant(kPlayStateFailed);
        // States 0, 2 and failed count as paused, so state 1 clears the flag. It is set before the
        // signals, so that a Finish handler which starts the next item does not have its new state
        // overwritten.
        m_paused = data == QVariant(0) || ended || failed;
        if (ended)
            emit Finish();
        if (failed)
            emit Failed(CannotPlayText());
        qDebug() << "ENT_Play_State_Change:" << data;
    }
}

void TZavVideoPlayerWidget::OnClose()
{
    m_player->StopPlayer();
}

void TZavVideoPlayerWidget::OnPause()
{
    OnClose();
}

void TZavVideoPlayerWidget::OnSetButtonState(bool preEnable, bool nextEnable)
{
    m_player->SetButtonState(preEnable, nextEnable);
}
