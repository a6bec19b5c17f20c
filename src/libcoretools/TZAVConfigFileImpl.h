#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QSettings>
#include <QVariant>
#include <memory>

// One settings file shared by threads: reads share the lock, writes hold it alone, and the
// settings object is back at its top level whenever the lock is free. The settings object has
// no Qt parent: this object alone deletes it.
class TZAVConfigFileImpl : public QObject
{
    Q_OBJECT

public:
    TZAVConfigFileImpl(const QString& fileName, QSettings::Format format);
    ~TZAVConfigFileImpl() override;

    QVariant Value(const QString& group, const QString& key) const;
    void SetValue(const QString& group, const QString& key, const QVariant& value);
    void RemoveKey(const QString& group, const QString& key);
    void RemoveGroup(const QString& group);
    void RemoveKeysOfGroup(const QString& group);

private:
    std::unique_ptr<QSettings> m_settings;
    mutable QReadWriteLock m_lock;
};
