/*
 * Turns a mode number into a newly allocated widget, passing parent and uiStyle on unchanged;
 * callers must check for null before using the result.
 */
#include "libplayer/TPlayerWidgetFactory.h"

#include "libplayer/EPlayerMode.h"
#include "libplayer/TAudioPlayerWidget.h"
#include "libplayer/TVideoPlayerWidget.h"

namespace libplayer {

TBasePlayerInterface* TPlayerWidgetFactory::Create(QWidget* parent, int uiStyle, int mode)
{
    switch (mode) {
    case EPM_Audio:
        return new TAudioPlayerWidget(parent, uiStyle);
    case EPM_Video:
        return new TVideoPlayerWidget(parent, uiStyle);
    default:
        return nullptr;
    }
}

} // namespace libplayer
