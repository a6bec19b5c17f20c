/*
 * Public face of one settings file: calls go straight to a TZAVConfigFileImpl, which does the
 * locking and holds the QSettings. This object creates that implementation and deletes it in its
 * destructor, so no other thread may still be calling when it is destroyed.
 */
#include "libcoretools/TZAVConfigFile.h"

#include "libcoretools/TZAVConfigFileImpl.h"

TZAVConfigFile::TZAVConfigFile(const QString& fileName, QSettings::Format format, QObject* parent)
    : m_impl(new TZAVConfigFileImpl(fileName, format))
{
    Q_UNUSED(parent)
}

TZAVConfigFile::~TZAVConfigFile()
{
    delete m_impl;
}

QVariant TZAVConfigFile::GetConfigValue(const QString& group, const QString& key)
{
    return m_impl->Value(group, key);
}

void TZAVConfigFile::SetConfigValue(const QString& group, const QString& key, const QVariant& value)
{
    m_impl->SetValue(group, key, value);
}

void TZAVConfigFile::RemoveConfigKey(const QString& group, const QString& key)
{
    m_impl->RemoveKey(group, key);
}

void TZAVConfigFile::RemoveConfigGroup(const QString& group)
{
    m_impl->RemoveGroup(group);
}

void TZAVConfigFile::RemoveConfigGroupOfKeys(const QString& group)
{
    m_impl->RemoveKeysOfGroup(group);
}
