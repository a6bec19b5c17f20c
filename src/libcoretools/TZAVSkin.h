#pragma once

#include "libcoretools/CoreToolsExport.h"

#include <QList>
#include <QString>

// Skins of a widget client: the .rcc files of the skin folder given to TZAVSupport::Create.
// Applying one registers its resources and rebuilds the application's style sheet; the name is
// remembered in the settings. GUI thread only.
class CORETOOLS_EXPORT TZAVSkin
{
public:
    static bool SetSkin(const QString& name);
    // Applies the remembered skin when it is still in the folder, otherwise defaultName.
    static bool LoadDefault(const QString& defaultName);
    static QString GetSkin();
    // Names in the list's order (case-sensitive).
    static QList<QString> GetSkins();
    // Applies the debug style-sheet list (empty: clears the application's style sheet).
    static void DebugForQSS(QString unused);

    TZAVSkin& operator=(const TZAVSkin& other);
};
