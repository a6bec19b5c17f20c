#include "app/TAppFont.h"

#include <QFont>
#include <QStringList>

QString TAppFont::Family()
{
    return QStringLiteral("微软雅黑");
}

void TAppFont::InstallSubstitutions()
{
    // The family is kept by name; these installed CJK fonts stand in for it.
    QFont::insertSubstitutions(Family(), {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                                          QStringLiteral("Droid Sans Fallback")});
}
