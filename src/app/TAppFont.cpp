/*
 * Keeps the list of Windows font names the program uses and maps them to installed CJK fonts in
 * two ways. InstallSubstitutions hands the mapping to Qt for drawing, while InstalledFace works
 * out the resulting face by name. Both read the same two lists, so a name added there takes effect
 * in both.
 */
#include "app/TAppFont.h"

#include <QFont>
#include <QFontDatabase>

QString TAppFont::Family()
{
    return QStringLiteral("微软雅黑");
}

QStringList TAppFont::WindowsFamilies()
{
    return {Family(),
            QStringLiteral("Microsoft YaHei"),
            QStringLiteral("宋体"),
            QStringLiteral("SimSun"),
            QStringLiteral("新宋体"),
            QStringLiteral("NSimSun"),
            QStringLiteral("黑体"),
            QStringLiteral("SimHei"),
            QStringLiteral("楷体"),
            QStringLiteral("KaiTi"),
            QStringLiteral("仿宋"),
            QStringLiteral("FangSong")};
}

QStringList TAppFont::StandIns()
{
    // Debian's CJK faces: fonts-wqy-microhei (installed by scripts/install-deps.sh), then Noto.
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Droid Sans Fallback")};
}

void TAppFont::InstallSubstitutions()
{
    // The families are kept by name; the installed CJK fonts stand in for them.
    for (const QString& family : WindowsFamilies())
        QFont::insertSubstitutions(family, StandIns());
}

QString TAppFont::InstalledFace(const QString& family)
{
    const QStringList installed = QFontDatabase().families();
    // Names outside the Windows list come back unchanged even when they are not installed.
    if (installed.contains(family, Qt::CaseInsensitive) || !WindowsFamilies().contains(family, Qt::CaseInsensitive))
        return family;
    // The order decides: for a missing SimSun with only the Noto and Droid faces installed, the
    // result is Noto Sans CJK SC.
    for (const QString& standIn : StandIns()) {
        if (installed.contains(standIn, Qt::CaseInsensitive))
            return standIn;
    }
    return family;
}
