#pragma once

class QWidget;

namespace libplayer {

class TBasePlayerInterface;

// Makes the player widget of a mode: 0 audio, 1 video; null for any other mode.
class TPlayerWidgetFactory
{
public:
    static TBasePlayerInterface* Create(QWidget* parent, int uiStyle, int mode);
};

} // namespace libplayer
