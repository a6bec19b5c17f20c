/*
 * Assembles a player inside the host's widget and forwards the host's calls. Create refuses
 * unusable arguments before the constructor runs; the constructor then joins widget, engine and
 * controller in that order, and the destructor deletes the widget last. Play and Stop go to the
 * controller, while the play toggle and the previous and next buttons go to the widget.
 */
#include "libplayer/TMediaPlayer.h"

#include "libplayer/TBasePlayerInterface.h"
#include "libplayer/TCallbackMsgManage.h"
#include "libplayer/TMediaPlayerControler.h"
#include "libplayer/TPlayerWidgetBuilder.h"
#include "libplayer/TPlayerWidgetFactory.h"
#include "libplayer/av/AVPlayer.h"
#include "libplayer/av/VideoRenderer.h"

#include <QDebug>
#include <QFrame>
#include <QVBoxLayout>
#include <QWidget>

namespace libplayer {

TMediaPlayer* TMediaPlayer::Create(QWidget* parent, int uiStyle, int mode)
{
    if (!parent) {
        qDebug() << "TMediaPlayer::Create"
                 << "Error: a player needs a parent widget";
        return nullptr;
    }
    TBasePlayerInterface* widget = TPlayerWidgetFactory::Create(parent, uiStyle, mode);
    if (!widget) {
        qDebug() << "TMediaPlayer::Create"
                 << "Error: no player for mode" << mode;
        return nullptr;
    }
    return new TMediaPlayer(widget);
}

// The widget must not be null, and its frame must already have the host's widget as parent, since
// the layout is installed there.
TMediaPlayer::TMediaPlayer(TBasePlayerInterface* widget) : m_widget(widget)
{
    TPlayerWidgetBuilder::Instance().Build(m_widget);
    QWidget* parent = m_widget->GetFrame()->parentWidget();
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_widget->GetFrame());
    m_player = new AV::AVPlayer(this);
    // GetRenderer may return null; the engine is then given no renderer.
    if (AV::VideoRenderer* renderer = m_widget->GetRenderer()) {
        m_player->setRenderer(renderer);
        renderer->forcePreferredPixelFormat(true);
    }
    // Created last, because its IO players connect to the engine while they are being constructed.
    m_controler = new TMediaPlayerControler(m_widget, m_player);
}

TMediaPlayer::~TMediaPlayer()
{
    // The IO players stop the engine and release their inputs before the engine goes.
    delete m_controler;
    // Deleted here although it is a child: QObject's own clean-up would run only after the widget
    // is gone.
    delete m_player;
    delete m_widget;
}

bool TMediaPlayer::Play(const QString& filePath, const QString& strSavePath, const QString& key,
                        const qint64& durationMs, const qint64& qFileSize)
{
    return m_controler->Play(filePath, strSavePath, key, durationMs, qFileSize);
}

void TMediaPlayer::Reserved(int /*value*/) {}

bool TMediaPlayer::RegisterCallback(QObject* receiver, const char* method)
{
    // The controller's Notify sends through this same table.
    return TCallbackMsgManage::Instance()->Register(receiver, method);
}

bool TMediaPlayer::UnregisterCallback(QObject* receiver)
{
    return TCallbackMsgManage::Instance()->Unregister(receiver);
}

void TMediaPlayer::TogglePlay()
{
    m_widget->TogglePlay();
}

void TMediaPlayer::Stop()
{
    m_controler->Stop();
}

void TMediaPlayer::SetPlaying(bool play)
{
    m_widget->SetPlaying(play);
}

void TMediaPlayer::SetPrevEnabled(bool enabled)
{
    m_widget->SetPrevEnabled(enabled);
}

void TMediaPlayer::SetNextEnabled(bool enabled)
{
    m_widget->SetNextEnabled(enabled);
}

} // namespace libplayer
