#pragma once

namespace libplayer {

class TBasePlayerInterface;

// Runs a new player widget's four construction steps in their order. Process-wide, no state.
class TPlayerWidgetBuilder
{
public:
    static TPlayerWidgetBuilder& Instance();

    void Build(TBasePlayerInterface* widget) const;

private:
    TPlayerWidgetBuilder() = default;
};

} // namespace libplayer
