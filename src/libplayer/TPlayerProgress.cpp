/*
 * Holds the arithmetic and the button wiring for showing progress, as static functions without
 * state.
 */
#include "libplayer/TPlayerProgress.h"

#include "libplayer/TBasePlayerInterface.h"
#include "libplayer/TToolBar.h"

namespace libplayer {

// Mixes units: 30000 ms of 120 s gives 30000 / 120 / 1000 = 0.25. The result is not capped, so a
// position past the length gives more than 1.
double TPlayerProgress::Fraction(qint64 positionMs, double durationSeconds)
{
    if (positionMs == 0 || durationSeconds <= 0)
        return 0.0;
    return double(positionMs) / durationSeconds / 1000;
}

qint64 TPlayerProgress::ShownDuration(qint64 durationSeconds)
{
    return durationSeconds < 1 ? 1 : durationSeconds;
}

void TPlayerProgress::ConnectPrevNext(TToolBar* toolBar, TBasePlayerInterface* widget, bool connected)
{
    if (connected) {
        QObject::connect(toolBar, &TToolBar::prev, widget, &TBasePlayerInterface::prev, Qt::UniqueConnection);
        QObject::connect(toolBar, &TToolBar::next, widget, &TBasePlayerInterface::next, Qt::UniqueConnection);
    } else {
        QObject::disconnect(toolBar, &TToolBar::prev, widget, &TBasePlayerInterface::prev);
        QObject::disconnect(toolBar, &TToolBar::next, widget, &TBasePlayerInterface::next);
    }
}

} // namespace libplayer
