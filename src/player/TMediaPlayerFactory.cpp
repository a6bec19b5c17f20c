/*
 * Creates and releases players through a replaceable pair of functions, falling back to
 * libplayer's own where a function is empty.
 */
#include "player/TMediaPlayerFactory.h"

#include "libplayer/IMediaPlayer.h"

namespace {

// The function is made empty on first use, so it is ready whatever the order of static
// initialisation.
TMediaPlayerFactory::TCreate& CreateFunction()
{
    static TMediaPlayerFactory::TCreate create;
    return create;
}

TMediaPlayerFactory::TRelease& ReleaseFunction()
{
    static TMediaPlayerFactory::TRelease release;
    return release;
}

} // namespace

IMediaPlayer* TMediaPlayerFactory::Create(QWidget* parent, int uiStyle, int mode, int reserved)
{
    if (CreateFunction())
        return CreateFunction()(parent, uiStyle, mode, reserved);
    return CreateMediaPlayer(parent, uiStyle, mode, reserved);
}

void TMediaPlayerFactory::Release(IMediaPlayer* player)
{
    if (ReleaseFunction())
        ReleaseFunction()(player);
    else
        ReleaseMediaPlayer(player);
}

// Replace both while no player is alive, or a player would be released by the wrong partner.
void TMediaPlayerFactory::Replace(TCreate create, TRelease release)
{
    CreateFunction() = std::move(create);
    ReleaseFunction() = std::move(release);
}
