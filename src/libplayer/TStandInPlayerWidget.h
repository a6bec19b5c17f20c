#pragma once

#include "libplayer/TBasePlayerInterface.h"

namespace libplayer {

class TLoadingWidget;

// The player widget of both modes until the audio and video widgets exist: the frame and the
// loading widget, which shows loading and error states; every other operation does nothing.
class TStandInPlayerWidget : public TBasePlayerInterface
{
    Q_OBJECT
public:
    TStandInPlayerWidget(QWidget* parent, int uiStyle, int mode);

    void CreateWidgets() override;
    void CreateToolBar() override { }
    void LayoutWidgets() override { }
    void ConnectSignals() override { }
    void SetPosition(qint64) override { }
    void SetDuration(qint64) override { }
    void Reserved(int) override { }
    void SetPlayingState(bool) override { }
    AV::VideoRenderer* GetRenderer() override { return nullptr; }
    void SetPrevEnabled(bool) override { }
    void SetNextEnabled(bool) override { }
    void EnablePrevNext(bool) override { }
    void ShowLoading(bool loading) override;
    void ShowError(const QString& text) override;
    void SetControlsEnabled(bool) override { }
    void TogglePlay() override { }
    void SetPlaying(bool) override { }

private:
    TLoadingWidget* m_loading = nullptr;
};

} // namespace libplayer
