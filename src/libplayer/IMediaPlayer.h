#pragma once

// What a host program embeds: an audio or video player placed into one of its widgets.
//
// CreateMediaPlayer(parent, uiStyle, mode, reserved) installs a vertical layout on parent that holds
// the player's frame and returns the player; mode 0 is audio, 1 video, anything else (or a null
// parent) gives null and leaves parent untouched. uiStyle: 0 normal, 1 compact tool bar, 2 no tool
// bar. ReleaseMediaPlayer destroys a player (null is ignored); the layout stays with the parent.
//
// The host learns what happens through a receiver slot (int nMsgType, QVariant data, int ntype),
// invoked by name on the GUI thread; nMsgType is an ENotifyType and ntype the mode of the player
// that speaks. A receiver should be unregistered before it is destroyed; one that is destroyed
// while registered is skipped. Host and library are built against the same Qt; every call is made
// on the GUI thread. The order of the virtual functions below is the binary contract.

#include "libplayer/PlayerExport.h"

#include <QtGlobal>

class QObject;
class QString;
class QWidget;

enum ENotifyType {
    ENT_Screen_Mode_Change = 0, // data: int 1 full screen, 0 normal
    ENT_Play_Prev = 1,          // data: invalid QVariant
    ENT_Play_Next = 2,          // data: invalid QVariant
    ENT_Play_State_Change = 3,  // data: int 1 playing, 0 paused, 2 end of media, 3 the media cannot be played
};

// The play state of a media the player gave up on (its error shows in the player).
constexpr int kPlayStateFailed = 3;

class IMediaPlayer
{
public:
    virtual ~IMediaPlayer() = default;
    // filePath: a local path, or a URL beginning with "http" (any case) that is downloaded into the
    // cache file strSavePath (its block record beside it, strSavePath + "_rec"). key is unused;
    // durationMs > 0 replaces the duration the media reports; qFileSize <= 0 for a URL makes the
    // player ask the server first. Always true: failures show in the player.
    virtual bool Play(const QString& filePath, const QString& strSavePath, const QString& key, const qint64& durationMs,
                      const qint64& qFileSize) = 0;
    virtual void Reserved(int value) = 0;
    // False when receiver or method (the bare slot name) is null; registering again keeps the new name.
    virtual bool RegisterCallback(QObject* receiver, const char* method) = 0;
    // False when the receiver is not registered.
    virtual bool UnregisterCallback(QObject* receiver) = 0;
    virtual void TogglePlay() = 0;
    virtual void Stop() = 0;
    virtual void SetPlaying(bool play) = 0;
    virtual void SetPrevEnabled(bool enabled) = 0;
    virtual void SetNextEnabled(bool enabled) = 0;
};

extern "C" {
PLAYER_EXPORT IMediaPlayer* CreateMediaPlayer(QWidget* parent, int uiStyle, int mode, int reserved);
PLAYER_EXPORT void ReleaseMediaPlayer(IMediaPlayer* player);
}
