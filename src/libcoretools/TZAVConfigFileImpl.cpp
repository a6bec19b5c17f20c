/*
 * Guards one QSettings object with a read-write lock. Writers may move its current group because
 * they hold the lock alone, and they move it back before releasing it; readers rely on that.
 */
#include "libcoretools/TZAVConfigFileImpl.h"

TZAVConfigFileImpl::TZAVConfigFileImpl(const QString& fileName, QSettings::Format format)
    : m_settings(std::make_unique<QSettings>(fileName, format))
{
}

TZAVConfigFileImpl::~TZAVConfigFileImpl() = default;

QVariant TZAVConfigFileImpl::Value(const QString& group, const QString& key) const
{
    QReadLocker locker(&m_lock);
    // Readers share the lock, so the group goes into the key instead of through beginGroup, which
    // would change shared state. With an empty group the key becomes "/key", which QSettings
    // treats as "key".
    return m_settings->value(QStringLiteral("%1/%2").arg(group, key));
}

void TZAVConfigFileImpl::SetValue(const QString& group, const QString& key, const QVariant& value)
{
    QWriteLocker locker(&m_lock);
    m_settings->beginGroup(group);
    m_settings->setValue(key, value);
    m_settings->endGroup();
}

void TZAVConfigFileImpl::RemoveKey(const QString& group, const QString& key)
{
    QWriteLocker locker(&m_lock);
    m_settings->beginGroup(group);
    // As QSettings defines it, an empty key here removes everything in the group.
    m_settings->remove(key);
    m_settings->endGroup();
}

void TZAVConfigFileImpl::RemoveGroup(const QString& group)
{
    QWriteLocker locker(&m_lock);
    m_settings->remove(group);
}

void TZAVConfigFileImpl::RemoveKeysOfGroup(const QString& group)
{
    QWriteLocker locker(&m_lock);
    m_settings->beginGroup(group);
    // An empty key stands for all keys of the current group; with an empty group as well, that is
    // the whole file.
    m_settings->remove(QString());
    m_settings->endGroup();
}
