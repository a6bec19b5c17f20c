// The library's two exported functions; compiled into libplayer.so only.
#include "libplayer/IMediaPlayer.h"
#include "libplayer/TMediaPlayer.h"

#include <QDebug>

// Exceptions stop here, so none crosses the C interface into the host; it sees the same null as
// for refused arguments.
IMediaPlayer* CreateMediaPlayer(QWidget* parent, int uiStyle, int mode, int /*reserved*/)
{
    try {
        return libplayer::TMediaPlayer::Create(parent, uiStyle, mode);
    } catch (...) {
        qDebug() << "CreateMediaPlayer"
                 << "Error: the player could not be made";
        return nullptr;
    }
}

// Deletes through the interface's virtual destructor, so the whole player is destroyed.
void ReleaseMediaPlayer(IMediaPlayer* player)
{
    try {
        delete player;
    } catch (...) {
        qDebug() << "ReleaseMediaPlayer"
                 << "Error: the player did not end cleanly";
    }
}
