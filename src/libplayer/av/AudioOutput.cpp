/*
 * Keeps the last mute and volume, so the getters answer without the engine, and passes each to the
 * player: 0.5 becomes 50.
 */
#include "libplayer/av/AudioOutput.h"

#include "libplayer/av/AVPlayer.h"

namespace AV {

AudioOutput::AudioOutput(AVPlayer* player) : QObject(player), m_player(player) {}

void AudioOutput::setMute(bool mute)
{
    m_mute = mute;
    m_player->setEngineFlag("mute", mute);
}

void AudioOutput::setVolume(qreal volume)
{
    if (volume < 0)
        return;
    m_volume = volume;
    m_player->setEngineNumber("volume", volume * 100.0);
}

} // namespace AV
