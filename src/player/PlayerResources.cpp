#include "player/PlayerResources.h"

#include <QtGlobal>

static int RegisterPlayerResources()
{
    Q_INIT_RESOURCE(player);
    return 0;
}

void InitPlayerResources()
{
    static const int once = RegisterPlayerResources();
    Q_UNUSED(once)
}
