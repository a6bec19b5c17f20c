#pragma once

#include "libplayer/av/MediaIO.h"
#include "libplayer/av/MediaStatus.h"
#include "libplayer/av/VideoRenderer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

struct mpv_handle;
struct mpv_event;
struct mpv_render_context;

namespace AV {

class AudioOutput;
class EngineSource;

// Plays one media at a time, read through a MediaIO, with libmpv: the engine opens no path or URL
// itself, loads no configuration or script, and decodes in software on at most four threads. Per
// media it reports, in this order: started once, durationChanged once, positions in ms, and
// EndOfMedia once when the media was read to its end; a failed read ends as InvalidMedia, and stop
// reports no end. stop and destruction end a blocked read and return once the engine has closed
// the input (bounded). GUI thread.
class AVPlayer : public QObject
{
    Q_OBJECT
public:
    explicit AVPlayer(QObject* parent = nullptr);
    ~AVPlayer() override;

    AudioOutput* audio() const { return m_audio; }
    // Not owned; the input must stay until the player stopped or the input closed its gate.
    void setInput(MediaIO* input);
    MediaIO* input() const { return m_input; }
    void setBufferMode(int /*mode*/) {}
    // The surface video is drawn on (not owned); without one the engine decodes no video.
    void setRenderer(VideoRenderer* renderer);
    VideoRenderer* renderer() const { return m_renderer; }
    bool isPlaying() const { return m_playing; }
    bool isPaused() const { return m_paused; }
    qint64 duration() const { return m_duration; }
    qint64 position() const { return m_position; }

    // The engine's own properties, for the audio output and for checks; set without waiting, read
    // with a wait (checks only).
    void setEngineFlag(const char* name, bool value);
    void setEngineNumber(const char* name, double value);
    double engineNumber(const char* name) const;

public slots:
    void play();
    void pause(bool p = true);
    void stop();
    void seek(qint64 ms);

signals:
    void started();
    void stopped();
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void mediaStatusChanged(AV::MediaStatus status);

private slots:
    void DrainEvents();
    void ReportEnd();

private:
    static void Wakeup(void* context);
    void HandleEvent(const mpv_event& event);
    void HandleProperty(const mpv_event& event);
    void HandleEndFile(const mpv_event& event);
    void SetStatus(MediaStatus status);
    void Command(const char* const* args, bool wait);
    void DetachRenderer();
    void SetEngineText(const char* name, const char* value);
    void WaitForClose(EngineSource& source);

    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    AudioOutput* m_audio = nullptr;
    QPointer<VideoRenderer> m_renderer;
    QPointer<MediaIO> m_input;
    std::shared_ptr<EngineSource> m_source;
    qint64 m_entry = -1;
    bool m_playing = false;
    bool m_paused = false;
    bool m_startedSent = false;
    bool m_durationSent = false;
    qint64 m_duration = 0;
    qint64 m_position = 0;
    MediaStatus m_status = NoMedia;
    // Runs from the engine's end of a media until its output has played it out.
    QTimer m_endTimer;
};

} // namespace AV
