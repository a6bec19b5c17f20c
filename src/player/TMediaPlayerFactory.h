#pragma once

#include <functional>

class IMediaPlayer;
class QWidget;

// Where the audio and video plug-ins get their libplayer player from: libplayer's
// CreateMediaPlayer and ReleaseMediaPlayer, unless a test has put its own pair in place.
// GUI thread only.
class TMediaPlayerFactory
{
public:
    using TCreate = std::function<IMediaPlayer*(QWidget* parent, int uiStyle, int mode, int reserved)>;
    using TRelease = std::function<void(IMediaPlayer* player)>;

    static IMediaPlayer* Create(QWidget* parent, int uiStyle, int mode, int reserved);
    static void Release(IMediaPlayer* player);
    // Empty functions bring libplayer's own back.
    static void Replace(TCreate create, TRelease release);
};
