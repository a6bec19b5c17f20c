#pragma once

#include <QObject>
#include <QString>

class QFrame;
class QVBoxLayout;
class QWidget;

namespace AV {
class VideoRenderer;
}

namespace libplayer {

// What the player object and the playback controller drive on screen, and the signals through
// which the screen reports the user's actions. Not a widget: it owns the frame "BasicMainFrame",
// a child of the caller's widget made at the caller's size, which outlives this object.
// The order of the virtual operations is fixed. GUI thread only.
class TBasePlayerInterface : public QObject
{
    Q_OBJECT
public:
    TBasePlayerInterface(QWidget* parent, int uiStyle, int mode);
    ~TBasePlayerInterface() override;

    QFrame* GetFrame() const { return m_frame; }
    QVBoxLayout* GetFrameLayout() const { return m_frameLayout; }
    int GetUiStyle() const { return m_uiStyle; }
    int GetMode() const { return m_mode; }

    // Called once each, in this order, right after construction.
    virtual void CreateWidgets() = 0;
    virtual void CreateToolBar() = 0;
    virtual void LayoutWidgets() = 0;
    virtual void ConnectSignals() = 0;

    virtual void SetPosition(qint64 positionMs) = 0;
    virtual void SetDuration(qint64 durationSeconds) = 0;
    virtual void Reserved(int value) = 0;
    // Media started (true) or ended or failed (false).
    virtual void SetPlayingState(bool started) = 0;
    // The video surface; null for audio.
    virtual AV::VideoRenderer* GetRenderer() = 0;
    virtual void SetPrevEnabled(bool enabled) = 0;
    virtual void SetNextEnabled(bool enabled) = 0;
    // Connects or cuts the tool bar's previous and next buttons.
    virtual void EnablePrevNext(bool enabled) = 0;
    virtual void ShowLoading(bool loading) = 0;
    virtual void ShowError(const QString& text) = 0;
    // Allows or refuses the user's play, pause and seek.
    virtual void SetControlsEnabled(bool enabled) = 0;
    virtual void TogglePlay() = 0;
    virtual void SetPlaying(bool play) = 0;

signals:
    void playStateChanged(bool playing);
    void muteStateChaged(bool bMute);
    void volumeChanged(double value);
    void playerSeekTo(qlonglong seekto);
    void closeMedia();
    void fullScreen();
    void normal();
    void prev();
    void next();
    void sigPlayMedia(QString filePath, QString fileName);

private:
    QVBoxLayout* m_frameLayout = nullptr;
    QFrame* m_frame = nullptr;
    int m_uiStyle = 0;
    int m_mode = 0;
};

} // namespace libplayer
