#include "libplayer/TPlayerWidgetFactory.h"

#include "libplayer/EPlayerMode.h"
#include "libplayer/TStandInPlayerWidget.h"

namespace libplayer {

TBasePlayerInterface* TPlayerWidgetFactory::Create(QWidget* parent, int uiStyle, int mode)
{
    switch (mode) {
    case EPM_Audio:
    case EPM_Video:
        return new TStandInPlayerWidget(parent, uiStyle, mode);
    default:
        return nullptr;
    }
}

} // namespace libplayer
