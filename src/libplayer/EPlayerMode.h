#pragma once

namespace libplayer {

// The mode argument of CreateMediaPlayer; no other value is valid.
enum EPlayerMode {
    EPM_Audio = 0,
    EPM_Video = 1,
};

} // namespace libplayer
