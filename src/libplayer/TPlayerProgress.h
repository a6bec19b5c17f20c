#pragma once

#include <QtGlobal>

class QObject;

namespace libplayer {

class TBasePlayerInterface;
class TToolBar;

// What the audio and the video player widgets share in showing a media's progress.
class TPlayerProgress
{
public:
    // The fraction of the length that positionMs is; 0 for position 0 and for a length of 0.
    static double Fraction(qint64 positionMs, double durationSeconds);
    // The length shown: at least one second.
    static qint64 ShownDuration(qint64 durationSeconds);
    // Connects (once, however often asked) or cuts the tool bar's previous and next buttons.
    static void ConnectPrevNext(TToolBar* toolBar, TBasePlayerInterface* widget, bool connected);
};

} // namespace libplayer
