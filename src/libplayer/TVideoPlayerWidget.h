/*
 * Declares a player widget that turns mouse, key, timer and tool bar events into the play, seek
 * and full-screen signals of its base class. The constructor makes no child widgets; the pointers
 * stay null until the create and layout overrides have run.
 */
#pragma once

#include "libplayer/TBasePlayerInterface.h"

#include <QPoint>

class QPropertyAnimation;
class QPushButton;
class QTimer;
class QMouseEvent;

namespace libplayer {

class TLoadingWidget;
class TRenderWidget;
class TToolBar;

// The player widget of mode 1: the video surface with the tool bar over the bottom of the
// picture, which slides in on mouse movement and out 3 s after the last; a click pauses (a large
// pause button then resumes), a double click toggles full screen.
class TVideoPlayerWidget : public TBasePlayerInterface
{
    Q_OBJECT
public:
    // Time from a press to the check whether it was a single click; a pause by click is late by
    // this much.
    static constexpr int kClickCheckMs = 250;
    static constexpr int kHideDelayMs = 3000;
    static constexpr int kSlideMs = 500;
    // Pixels the bar travels in a slide, and also the height given to a hidden bar on resize. Both
    // slides must use the same distance, or the bar would drift.
    static constexpr int kSlideDistance = 40;

    TVideoPlayerWidget(QWidget* parent, int uiStyle);

    void CreateWidgets() override;
    void CreateToolBar() override;
    void LayoutWidgets() override;
    void ConnectSignals() override;
    void SetPosition(qint64 positionMs) override;
    void SetDuration(qint64 durationSeconds) override;
    void Reserved(int) override {}
    void SetPlayingState(bool started) override;
    AV::VideoRenderer* GetRenderer() override;
    void SetPrevEnabled(bool enabled) override;
    void SetNextEnabled(bool enabled) override;
    void EnablePrevNext(bool enabled) override;
    void ShowLoading(bool loading) override;
    void ShowError(const QString& text) override;
    void SetControlsEnabled(bool enabled) override;
    void TogglePlay() override;
    void SetPlaying(bool play) override;

    void SetPlayState(bool playing);
    void OnFullScreenChanged(bool full);
    void ShowToolBar(bool autoHide);

    TToolBar* GetToolBar() const { return m_toolBar; }
    TRenderWidget* GetRenderWidget() const { return m_render; }
    QPushButton* GetPauseButton() const { return m_pauseButton; }
    TLoadingWidget* GetLoadingWidget() const { return m_loading; }

public slots:
    void OnCurrentProgressChanged(double Progress);
    void OnTimerTicked();
    void OnChangePlayState();
    void OnMouseBtnClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HandleRenderEvent(QEvent* event);
    void HandleResize(bool inside);
    void CenterWidget(QWidget* widget);
    // Gives the event's position in frame coordinates, or the cursor's when the event is no mouse
    // move or press.
    QPoint FramePoint(QObject* watched, QEvent* event) const;

    TRenderWidget* m_render = nullptr;
    TToolBar* m_toolBar = nullptr;
    TLoadingWidget* m_loading = nullptr;
    QPushButton* m_pauseButton = nullptr;
    // In seconds, as passed through TPlayerProgress::ShownDuration; positions arrive in
    // milliseconds.
    double m_duration = 0.0;
    bool m_fullScreen = false;
    // Set by a double click and cleared by the next press; it stops the delayed click check from
    // pausing.
    bool m_doubleClickSeen = false;
    // Made at the first ShowToolBar call that gets past the style check, so it stays null in style
    // 2.
    QTimer* m_hideTimer = nullptr;
    // Place of the last press on the render widget, in frame coordinates.
    QPoint m_clickPosition;
    QPropertyAnimation* m_hideAnimation = nullptr;
    QPropertyAnimation* m_showAnimation = nullptr;
};

} // namespace libplayer
