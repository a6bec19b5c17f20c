/*
 * Draws the engine's video into an image and paints that image on the widget. The engine's update
 * callback only queues a call to the GUI thread, where the frame is rendered and a repaint is
 * requested; painting renders again first, which covers a resize. Attach must supply a render
 * context before anything is rendered, and until an image exists the widget paints black.
 */
#include "libplayer/av/VideoRenderer.h"

#include "libplayer/av/AVPlayer.h"
#include "libplayer/av/Mpv.h"

#include <QPainter>
#include <cstdlib>

namespace AV {

namespace {

constexpr int kAlignment = 64;

void FreeAligned(void* data)
{
    std::free(data);
}

} // namespace

VideoRenderer* VideoRenderer::create(VideoRendererId id)
{
    return id == VideoRendererId_Widget ? new VideoRenderer : nullptr;
}

VideoRenderer::VideoRenderer()
{
    // paintEvent covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoRenderer::~VideoRenderer()
{
    // m_player is a QPointer and reads null when the player was destroyed first.
    if (m_player)
        m_player->setRenderer(nullptr);
}

void VideoRenderer::Updated(void* context)
{
    // The engine may call this from any of its threads and forbids calling back into it from here,
    // hence the queued call.
    QMetaObject::invokeMethod(static_cast<VideoRenderer*>(context), "OnEngineUpdate", Qt::QueuedConnection);
}

void VideoRenderer::OnEngineUpdate()
{
    // Rendered at once, visible or not: the engine's video output waits for its frame to be taken.
    RenderFrame();
    update();
}

void VideoRenderer::Attach(AVPlayer* player, mpv_render_context* context)
{
    // The old context must stop calling this widget before it is replaced.
    if (m_context)
        Mpv().mpv_render_context_set_update_callback(m_context, nullptr, nullptr);
    m_player = player;
    m_context = context;
    if (m_context)
        Mpv().mpv_render_context_set_update_callback(m_context, &VideoRenderer::Updated, this);
}

bool VideoRenderer::EnsureImage()
{
    const QSize size = this->size().expandedTo(QSize(2, 2));
    if (m_image.size() == size)
        return false;
    // Rows aligned for the software renderer's fast paths.
    const int stride = (size.width() * 4 + kAlignment - 1) / kAlignment * kAlignment;
    // aligned_alloc wants a size that is a multiple of the alignment, which the rounded stride
    // ensures: a width of 100 needs 400 bytes and gets 448.
    void* data = std::aligned_alloc(kAlignment, size_t(stride) * size_t(size.height()));
    // The image uses this buffer without copying it and frees it through FreeAligned when its last
    // shared copy goes.
    m_image = QImage(static_cast<uchar*>(data), size.width(), size.height(), stride, QImage::Format_RGBX8888,
                     &FreeAligned, data);
    m_image.fill(Qt::black);
    return true;
}

void VideoRenderer::RenderFrame()
{
    if (!m_context)
        return;
    const bool resized = EnsureImage();
    // A new image is still black, so it is rendered even when the engine has no new frame.
    if (!resized && !(Mpv().mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME))
        return;
    int size[2] = {m_image.width(), m_image.height()};
    size_t stride = size_t(m_image.bytesPerLine());
    char format[] = "rgb0";
    // The GUI thread never sleeps until a frame's display time.
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, m_image.bits()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    Mpv().mpv_render_context_render(m_context, params);
}

void VideoRenderer::paintEvent(QPaintEvent* /*event*/)
{
    RenderFrame();
    QPainter painter(this);
    if (m_image.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(0, 0, m_image);
}

} // namespace AV
