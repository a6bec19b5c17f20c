#pragma once

#include "libcoretools/CoreToolsExport.h"

#include <QString>
#include <QVariant>

// The library's settings and raw registry values. GetValue/SetValue/ClearGroup work on the
// library's own settings (organisation and application of TZAVSupport::Create) below the prefix
// that BeginGroup/EndGroup set; that prefix is shared by every caller, so threads that need
// different groups should pass full keys instead. Before an accepted Create there are no
// settings: reads are invalid and writes are dropped.
// The raw item operations name a key by its full registry path
// (HKEY_CURRENT_USER\Software\<org>\<app>\<group>...) and stand alone.
class CORETOOLS_EXPORT TZAVRegedit
{
public:
    static void BeginGroup(const QString& prefix);
    static void EndGroup();
    static QVariant GetValue(const QString& key, const QVariant& defaultValue);
    static void SetValue(const QString& key, const QVariant& value);
    // Removes the key or group of that name below the current prefix, with everything beneath.
    static void ClearGroup(const QString& group);
    // Changes nothing.
    static void Clear();

    static void CreateRegItem(const QString& path, const QString& key, const QString& value);
    static void WriteRegItem(const QString& path, const QString& key, const QString& value);
    // The stored text; empty when the path, key or value is missing.
    static QString ReadRegItem(const QString& path, const QString& key);
    // True only when the value existed and was deleted.
    static bool DeleteRegItem(const QString& path, const QString& key);
    // Refused as too dangerous: logs a warning and answers false.
    static bool DeleteRegChildKey(const QString& path);

    TZAVRegedit& operator=(const TZAVRegedit& other);
};
