/*
 * Gives the playback controller an audio screen behind the common player interface. Construction
 * makes only the frame; the four setup calls then create the widgets, and the setters depend on
 * them. Calls from the controller go down to the widgets, while user actions come back through the
 * base class's signals. A seek passes through a slot here first, as it needs the duration and the
 * permission stored in this class.
 */
#pragma once

#include "libplayer/TBasePlayerInterface.h"

namespace libplayer {

class TAudioTrackWidget;
class TLoadingWidget;
class TToolBar;

// The player widget of mode 0: the level animation above the tool bar, with the loading widget
// laid over the animation while media loads or when an error shows.
class TAudioPlayerWidget : public TBasePlayerInterface
{
    Q_OBJECT
public:
    TAudioPlayerWidget(QWidget* parent, int uiStyle);

    void CreateWidgets() override;
    void CreateToolBar() override;
    void LayoutWidgets() override;
    void ConnectSignals() override;
    void SetPosition(qint64 positionMs) override;
    void SetDuration(qint64 durationSeconds) override;
    void Reserved(int) override {}
    void SetPlayingState(bool started) override;
    AV::VideoRenderer* GetRenderer() override { return nullptr; }
    void SetPrevEnabled(bool enabled) override;
    void SetNextEnabled(bool enabled) override;
    void EnablePrevNext(bool enabled) override;
    void ShowLoading(bool loading) override;
    void ShowError(const QString& text) override;
    void SetControlsEnabled(bool enabled) override;
    void TogglePlay() override;
    void SetPlaying(bool play) override;

    TToolBar* GetToolBar() const { return m_toolBar; }
    TAudioTrackWidget* GetTrackWidget() const { return m_track; }
    TLoadingWidget* GetLoadingWidget() const { return m_loading; }

public slots:
    void OnCurrentProgressChanged(double Progress);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnToolBarPlayState(bool playing);
    void CentreLoading();

    // Null until CreateWidgets has run. The track is a child of the frame, which deletes it, so
    // this class does not.
    TAudioTrackWidget* m_track = nullptr;
    TToolBar* m_toolBar = nullptr;
    TLoadingWidget* m_loading = nullptr;
    // In seconds; 0 until SetDuration is called.
    double m_duration = 0.0;
    // Starts false, so seeks are dropped until SetControlsEnabled(true).
    bool m_seekAllowed = false;
};

} // namespace libplayer
