/*
 * Calls the widget's construction steps once per Build, each relying on nothing but the fixed
 * order here; a null widget is skipped.
 */
#include "libplayer/TPlayerWidgetBuilder.h"

#include "libplayer/TBasePlayerInterface.h"

namespace libplayer {

TPlayerWidgetBuilder& TPlayerWidgetBuilder::Instance()
{
    static TPlayerWidgetBuilder builder;
    return builder;
}

void TPlayerWidgetBuilder::Build(TBasePlayerInterface* widget) const
{
    if (!widget)
        return;
    widget->CreateWidgets();
    widget->CreateToolBar();
    widget->LayoutWidgets();
    widget->ConnectSignals();
}

} // namespace libplayer
