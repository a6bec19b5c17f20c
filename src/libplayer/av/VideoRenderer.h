#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

struct mpv_render_context;

namespace AV {

class AVPlayer;

enum VideoRendererId {
    VideoRendererId_Widget = 1,
};

// The video surface: a widget that paints the engine's frames, rendered in software ("rgb0" into
// an aligned image), so video shows offscreen and without a GPU. GUI thread.
class VideoRenderer : public QWidget
{
    Q_OBJECT
public:
    // A new renderer of that kind, or null for a kind that does not exist.
    static VideoRenderer* create(VideoRendererId id);
    ~VideoRenderer() override;

    QWidget* widget() { return this; }
    void forcePreferredPixelFormat(bool force = true) { m_forcePreferred = force; }

    // Called by the player that draws on this surface: the render context, or null to detach.
    void Attach(AVPlayer* player, mpv_render_context* context);
    // Renders the engine's pending frame, if any, into the image.
    void RenderFrame();
    QImage CurrentFrame() const { return m_image.copy(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void OnEngineUpdate();

private:
    VideoRenderer();
    static void Updated(void* context);
    bool EnsureImage();

    QPointer<AVPlayer> m_player;
    mpv_render_context* m_context = nullptr;
    QImage m_image;
    bool m_forcePreferred = false;
};

} // namespace AV
