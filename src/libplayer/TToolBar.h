#pragma once

#include <QLabel>

class QKeyEvent;
class QPushButton;
class QSlider;

namespace libplayer {

class TProgress;

// The player's tool bar: play and pause, the seek bar between the current and the total time,
// mute and volume, and for video the full-screen buttons. Knows only fractions of the length and
// seconds. A button's object name tells the state it shows ("ButtonPlay" is visible while
// playing and pauses when clicked). kind 0 audio, 1 video.
class TToolBar : public QLabel
{
    Q_OBJECT
public:
    TToolBar(QWidget* parent, int uiStyle, int kind);

    void SetCurrentProgress(double progress);
    void SetDuration(qint64 seconds);
    void Play();
    void Pause();
    // Pause when playing, else play; and play (true) or pause (false).
    void TogglePlay();
    void SetPlaying(bool play);
    void SetPlayButtons(bool playing);
    void SetControlsEnabled(bool enabled);
    bool ControlsEnabled() const { return m_controlsEnabled; }
    void SetPrevEnabled(bool enabled);
    void SetNextEnabled(bool enabled);
    void ShowFullScreenButton(bool show);
    void SetFullScreenButton(bool fullScreen);
    void SetMute(bool mute);
    void HandleKeyPress(QKeyEvent* event);
    // "ButtonPlay" shown: the media plays.
    bool IsPlayingShown() const;

signals:
    void PlayStateChanged(bool bPlaying);
    void MuteStateChanged(bool bMute);
    void FullScreenChanged(bool bFullScreen);
    void VolumeChanged(double value);
    void CurrentProgressChanged(double progress);
    void DownloadMediaClicked();
    void prev();
    void next();

public slots:
    void OnCurrentProgressChanged(double progress);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void CreateChildren();
    void LayoutChildren();
    void ConnectChildren();
    void StyleChildren();
    void OnMute();
    void OnUnmute();
    void OnVolume(int value);
    bool FilterVolumeSlider(QEvent* event);
    void EmitKeySeek(int value);

    TProgress* m_progress = nullptr;
    QLabel* m_totalTime = nullptr;
    QLabel* m_currentTime = nullptr;
    QPushButton* m_prev = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_mute = nullptr;
    QPushButton* m_unmute = nullptr;
    QSlider* m_volume = nullptr;
    QPushButton* m_fullScreen = nullptr;
    QPushButton* m_exitFullScreen = nullptr;
    int m_savedVolume = -1;
    int m_lastPositionValue = 0;
    double m_duration = 0.0;
    bool m_controlsEnabled = false;
    int m_uiStyle = 0;
    int m_kind = 0;
    double m_pendingSeek = -1.0;
    // The bar's range and the last shown progress, learnt at the first position this tool bar
    // shows; kept per tool bar so that two players never judge each other's positions.
    bool m_rangeKnown = false;
    int m_rangeMinimum = 0;
    int m_rangeMaximum = 0;
    int m_range = 0;
    double m_lastProgress = 0.0;
};

} // namespace libplayer
