#pragma once

#include <QObject>

namespace AV {

class AVPlayer;

// The sound of one player. A negative volume is ignored; otherwise the engine plays at value x 100
// percent (up to 400). GUI thread.
class AudioOutput : public QObject
{
    Q_OBJECT
public:
    explicit AudioOutput(AVPlayer* player);

    void setMute(bool mute);
    bool isMute() const { return m_mute; }
    void setVolume(qreal volume);
    qreal volume() const { return m_volume; }

private:
    AVPlayer* m_player = nullptr;
    bool m_mute = false;
    qreal m_volume = 1.0;
};

} // namespace AV
