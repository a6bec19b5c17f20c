#pragma once

#include "libcoretools/CoreToolsExport.h"

#include <QSettings>
#include <QString>
#include <QVariant>

class TZAVConfigFileImpl;

// One settings file of the client's choice, read and written by group and key from any thread.
// An empty group means the file's top level. Changes reach the file when the settings
// synchronise through the event loop, and at the latest when this object is destroyed.
class CORETOOLS_EXPORT TZAVConfigFile
{
public:
    // parent is accepted for compatibility; the file's settings belong to this object alone, so
    // destroying parent first leaves nothing dangling.
    TZAVConfigFile(const QString& fileName, QSettings::Format format, QObject* parent = nullptr);
    ~TZAVConfigFile();
    TZAVConfigFile(const TZAVConfigFile&) = delete;
    TZAVConfigFile& operator=(const TZAVConfigFile&) = delete;

    // Invalid when missing.
    QVariant GetConfigValue(const QString& group, const QString& key);
    void SetConfigValue(const QString& group, const QString& key, const QVariant& value);
    void RemoveConfigKey(const QString& group, const QString& key);
    void RemoveConfigGroup(const QString& group);
    void RemoveConfigGroupOfKeys(const QString& group);

private:
    TZAVConfigFileImpl* m_impl;
};
