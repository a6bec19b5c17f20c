#pragma once

#include "player/TMediaPlayerHost.h"
#include "player/TPlayItemWidget.h"
#include "player/TViewerSkin.h"

#include <QVariant>

class QLabel;
class THotAreaWidget;
class TAutioControlWidget;

// The audio plug-in: a picture area (an animation while playing, a still while stopped, or the
// printed page with its flashing hot area) over libplayer's audio tool bar, which sits in a bar
// that hides itself. The libplayer player is made here, hears back through OnReceiveMsg and is
// released with the plug-in.
class TZavAutioPlayerWidget : public TPlayItemWidget
{
    Q_OBJECT
public:
    explicit TZavAutioPlayerWidget(QStackedWidget* parent);
    ~TZavAutioPlayerWidget() override;

    QStringList SupportedFormats() override;
    bool Play(const QString& url, qint64 size) override;
    void TogglePlay() override;
    // Returns with the item stopped: libplayer's Stop reports no end of media afterwards.
    bool Stop() override;
    int GetType() override;
    void ShowHotArea(const THotAreaPageNode& node, const QString& zavcode) override;
    void HideHotArea() override;
    void Reserved(int a, int b, int c, int d, int e) override;
    bool IsPaused() override;
    void SetPlaying(bool play) override;

    QString CachePath() const { return m_player->CachePath(); }
    QWidget* CurrentPicture() const;
    THotAreaWidget* HotAreaWidget() const { return m_hotArea; }
    TAutioControlWidget* ControlBar() const { return m_controlBar; }
    // The areas of node that answer to zavcode: those of its last five digits, else of its last three.
    static THotArea MatchHotAreas(const THotAreaPageNode& node, const QString& zavcode);

signals:
    void Normal();
    void FullScreen();
    void SigStop();

public slots:
    void OnReceiveMsg(int nMsgType, QVariant data, int ntype);
    void OnClose();
    void OnPause();
    void OnSetButtonState(bool preEnable, bool nextEnable);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;

private:
    void CreateStartPage();
    void CreateStopPage();
    void PlaceControlBar();
    void OnPlayStateChanged(const QVariant& data);

    THotAreaWidget* m_hotArea = nullptr;
    QWidget* m_stopPage = nullptr;
    QWidget* m_startPage = nullptr;
    QLabel* m_startLabel = nullptr;
    QLabel* m_stopLabel = nullptr;
    TAutioControlWidget* m_controlBar = nullptr;
    QStackedWidget* m_pictures = nullptr;
    TMediaPlayerHost* m_player = nullptr;
    TViewerSkin m_skin;
    bool m_hotAreaShown = false;
    bool m_paused = false;
};
