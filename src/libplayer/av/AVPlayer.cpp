#include "libplayer/av/AVPlayer.h"

#include "libplayer/av/AudioOutput.h"
#include "libplayer/av/EngineSource.h"
#include "libplayer/av/MediaIO.h"
#include "libplayer/av/Mpv.h"
#include "libplayer/av/VideoRenderer.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QtGlobal>
#include <clocale>

namespace AV {

namespace {

constexpr int kCloseWaitMs = 3000;
// The longest an end waits for the output to play what it still holds.
constexpr qint64 kMaxDrainMs = 3000;

const char* const kOptions[][2] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"terminal", "no"},
    {"hwdec", "no"},
    // Each frame thread holds the first picture back by one frame and is made anew for every
    // media: a few keep the start short and still decode large videos in time.
    {"vd-lavc-threads", "4"},
    // A media file cannot make the engine open other files.
    {"access-references", "no"},
    {"audio-fallback-to-null", "yes"},
    {"idle", "yes"},
    {"keep-open", "no"},
    {"volume-max", "400"},
    {"vid", "no"},
};

} // namespace

AVPlayer::AVPlayer(QObject* parent) : QObject(parent), m_audio(new AudioOutput(this))
{
    qRegisterMetaType<AV::MediaStatus>();
    // The engine reads numbers with the C locale's decimal point.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = Mpv().mpv_create();
    if (!m_mpv) {
        qDebug() << "AV::AVPlayer"
                 << "Error: the playback engine could not be made";
        return;
    }
    for (const auto& option : kOptions)
        Mpv().mpv_set_option_string(m_mpv, option[0], option[1]);
    // Tests keep every player silent wherever they run: "null", or "pcm:<file>" for a WAV file.
    const QByteArray output = qgetenv("TAVELO_TEST_AUDIO_OUTPUT");
    if (output == "null") {
        Mpv().mpv_set_option_string(m_mpv, "ao", "null");
    } else if (output.startsWith("pcm:")) {
        Mpv().mpv_set_option_string(m_mpv, "ao", "pcm");
        Mpv().mpv_set_option_string(m_mpv, "ao-pcm-file", output.mid(4).constData());
    }
    m_endTimer.setSingleShot(true);
    m_endTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_endTimer, &QTimer::timeout, this, &AVPlayer::ReportEnd);
    if (Mpv().mpv_initialize(m_mpv) < 0 || EngineSource::Register(m_mpv) < 0) {
        qDebug() << "AV::AVPlayer"
                 << "Error: the playback engine did not start";
        Mpv().mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    Mpv().mpv_observe_property(m_mpv, 0, "duration", MPV_FORMAT_DOUBLE);
    Mpv().mpv_observe_property(m_mpv, 0, "time-pos", MPV_FORMAT_DOUBLE);
    Mpv().mpv_set_wakeup_callback(m_mpv, &AVPlayer::Wakeup, this);
}

AVPlayer::~AVPlayer()
{
    stop();
    // The render context goes before the handle.
    DetachRenderer();
    if (m_mpv) {
        // No wakeup reaches this object once the callback is gone.
        Mpv().mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        Mpv().mpv_terminate_destroy(m_mpv);
    }
}

void AVPlayer::Wakeup(void* context)
{
    QMetaObject::invokeMethod(static_cast<AVPlayer*>(context), "DrainEvents", Qt::QueuedConnection);
}

void AVPlayer::setInput(MediaIO* input)
{
    m_input = input;
}

void AVPlayer::setRenderer(VideoRenderer* renderer)
{
    if (renderer == m_renderer)
        return;
    DetachRenderer();
    m_renderer = renderer;
    if (!renderer || !m_mpv)
        return;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (Mpv().mpv_render_context_create(&m_render, m_mpv, params) < 0) {
        qDebug() << "AV::AVPlayer::setRenderer"
                 << "Error: no software render context";
        m_render = nullptr;
        return;
    }
    renderer->Attach(this, m_render);
    SetEngineText("vid", "auto");
}

void AVPlayer::SetEngineText(const char* name, const char* value)
{
    if (m_mpv)
        Mpv().mpv_set_property_async(m_mpv, 0, name, MPV_FORMAT_STRING, &value);
}

void AVPlayer::DetachRenderer()
{
    SetEngineText("vid", "no");
    if (m_renderer)
        m_renderer->Attach(nullptr, nullptr);
    if (m_render) {
        Mpv().mpv_render_context_free(m_render);
        m_render = nullptr;
    }
}

// Properties are set without waiting: a core busy with a video output that waits for this thread
// to take its frame would otherwise hold both up.
void AVPlayer::setEngineFlag(const char* name, bool value)
{
    int flag = value ? 1 : 0;
    if (m_mpv)
        Mpv().mpv_set_property_async(m_mpv, 0, name, MPV_FORMAT_FLAG, &flag);
}

void AVPlayer::setEngineNumber(const char* name, double value)
{
    if (m_mpv)
        Mpv().mpv_set_property_async(m_mpv, 0, name, MPV_FORMAT_DOUBLE, &value);
}

double AVPlayer::engineNumber(const char* name) const
{
    double value = 0;
    if (m_mpv)
        Mpv().mpv_get_property(m_mpv, name, MPV_FORMAT_DOUBLE, &value);
    return value;
}

void AVPlayer::Command(const char* const* args, bool wait)
{
    if (!m_mpv)
        return;
    if (wait)
        Mpv().mpv_command(m_mpv, const_cast<const char**>(args));
    else
        Mpv().mpv_command_async(m_mpv, 0, const_cast<const char**>(args));
}

void AVPlayer::play()
{
    if (!m_mpv || !m_input)
        return;
    // A new media drops the end of the last one that was still being played out.
    m_endTimer.stop();
    if (m_source)
        stop();
    m_source = std::make_shared<EngineSource>(m_input.data());
    EngineSource::Offer(m_source);
    m_startedSent = false;
    m_durationSent = false;
    m_duration = 0;
    m_position = 0;
    m_entry = -1;
    m_playing = true;
    pause(false);
    const QByteArray uri = m_source->Uri();
    const char* args[] = {"loadfile", uri.constData(), nullptr};
    Command(args, false);
    SetStatus(LoadingMedia);
}

void AVPlayer::pause(bool p)
{
    m_paused = p;
    setEngineFlag("pause", p);
}

void AVPlayer::seek(qint64 ms)
{
    if (!m_playing)
        return;
    const QByteArray seconds = QByteArray::number(double(ms) / 1000.0, 'f', 3);
    const char* args[] = {"seek", seconds.constData(), "absolute", nullptr};
    Command(args, false);
}

void AVPlayer::stop()
{
    // A stop reports no end, also of a media whose last samples were still being played out.
    if (m_endTimer.isActive()) {
        m_endTimer.stop();
        emit stopped();
    }
    if (!m_source)
        return;
    const std::shared_ptr<EngineSource> source = std::move(m_source);
    EngineSource::Withdraw(source);
    const char* args[] = {"stop", nullptr};
    Command(args, true);
    // The engine cancels the stream's reads as it stops; the wait is bounded all the same.
    if (!source->WaitClosed(kCloseWaitMs))
        qDebug() << "AV::AVPlayer::stop"
                 << "Warning: the engine did not close its input in time";
    const bool wasPlaying = m_playing;
    m_playing = false;
    m_entry = -1;
    if (wasPlaying)
        emit stopped();
}

void AVPlayer::WaitForClose(EngineSource& source)
{
    // The engine cancels the stream's reads as it stops. Frames are taken meanwhile, so a video
    // output waiting for its frame to be drawn never holds the engine up; the wait is bounded.
    QElapsedTimer timer;
    timer.start();
    while (!source.WaitClosed(20)) {
        if (m_renderer)
            m_renderer->RenderFrame();
        if (timer.elapsed() > kCloseWaitMs) {
            qDebug() << "AV::AVPlayer::stop"
                     << "Warning: the engine did not close its input in time";
            return;
        }
    }
}

void AVPlayer::DrainEvents()
{
    while (m_mpv) {
        mpv_event* event = Mpv().mpv_wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        HandleEvent(*event);
    }
}

void AVPlayer::HandleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_START_FILE:
        if (m_source)
            m_entry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        SetStatus(LoadedMedia);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (m_source && !m_startedSent) {
            m_startedSent = true;
            SetStatus(BufferedMedia);
            emit started();
            if (m_duration > 0 && !m_durationSent) {
                m_durationSent = true;
                emit durationChanged(m_duration);
            }
        }
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        HandleProperty(event);
        break;
    case MPV_EVENT_END_FILE:
        HandleEndFile(event);
        break;
    default:
        break;
    }
}

void AVPlayer::HandleProperty(const mpv_event& event)
{
    const auto* property = static_cast<const mpv_event_property*>(event.data);
    if (!m_source || property->format != MPV_FORMAT_DOUBLE || !property->data)
        return;
    const qint64 ms = qRound64(*static_cast<const double*>(property->data) * 1000.0);
    if (qstrcmp(property->name, "duration") == 0) {
        m_duration = ms;
        if (m_startedSent && !m_durationSent && ms > 0) {
            m_durationSent = true;
            emit durationChanged(ms);
        }
    } else if (qstrcmp(property->name, "time-pos") == 0 && m_startedSent && ms != m_position) {
        m_position = ms;
        emit positionChanged(ms);
    }
}

void AVPlayer::HandleEndFile(const mpv_event& event)
{
    const auto* end = static_cast<const mpv_event_end_file*>(event.data);
    if (!m_source || end->playlist_entry_id != m_entry)
        return;
    // Stopped media report no end; a media whose input failed is invalid whatever the engine says.
    if (end->reason != MPV_END_FILE_REASON_EOF && end->reason != MPV_END_FILE_REASON_ERROR)
        return;
    const bool invalid = end->reason == MPV_END_FILE_REASON_ERROR || m_source->ReadFailed();
    // A media that failed before the engine opened its stream leaves no address behind.
    EngineSource::Withdraw(m_source);
    m_source.reset();
    m_playing = false;
    m_entry = -1;
    if (invalid) {
        SetStatus(InvalidMedia);
        emit stopped();
        return;
    }
    // The engine ends a media once its last samples went to the output, which still holds what
    // is left after the last position shown: the end comes when that is heard.
    const qint64 left = m_startedSent ? qBound<qint64>(0, m_duration - m_position, kMaxDrainMs) : 0;
    if (left <= 0) {
        ReportEnd();
        return;
    }
    m_endTimer.start(int(left));
}

void AVPlayer::ReportEnd()
{
    SetStatus(EndOfMedia);
    emit stopped();
}

void AVPlayer::SetStatus(MediaStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit mediaStatusChanged(status);
}

} // namespace AV
