/*
 * Registers the player's resources once, through a function-local static, and does so before
 * building a loading widget that names one of them.
 */
#include "player/PlayerResources.h"

#include "widgets/TLoadingWidget.h"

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

TLoadingWidget* NewLoadingWidget(QWidget* parent)
{
    InitPlayerResources();
    return new TLoadingWidget(QStringLiteral(":/ImageViewer/Download.gif"), 32, parent);
}
