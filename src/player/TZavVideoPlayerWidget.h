#pragma once

#include "player/TMediaPlayerHost.h"
#include "player/TPlayItemWidget.h"
#include "player/TViewerSkin.h"

#include <QVariant>

// The video plug-in: libplayer's video widget fills it; the player hears back through
// OnVideoReceiveMsg and asks the page for full screen through the base's signals.
class TZavVideoPlayerWidget : public TPlayItemWidget
{
    Q_OBJECT
public:
    explicit TZavVideoPlayerWidget(QStackedWidget* parent);
    ~TZavVideoPlayerWidget() override;

    QStringList SupportedFormats() override;
    bool Play(const QString& url, qint64 size) override;
    void TogglePlay() override;
    // Returns with the item stopped: libplayer's Stop reports no end of media afterwards.
    bool Stop() override;
    int GetType() override;
    bool IsPaused() override;
    void SetPlaying(bool play) override;

    QString CachePath() const { return m_player->CachePath(); }

public slots:
    void OnVideoReceiveMsg(int nMsgType, QVariant data, int ntype);
    void OnClose();
    void OnPause();
    void OnSetButtonState(bool preEnable, bool nextEnable);

private:
    TMediaPlayerHost* m_player = nullptr;
    TViewerSkin m_skin;
    bool m_paused = false;
};
