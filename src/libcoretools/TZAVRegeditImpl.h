#pragma once

#include <QReadWriteLock>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

// The library's one settings object (organisation/application of the start-up record) behind
// TZAVRegedit. The group prefix that BeginGroup sets is kept here rather than in QSettings, so
// the library's own reads and writes can use full keys that no caller's prefix can bend. Every
// use of the settings object and the prefix holds the lock; every write is synced at once, as
// the object is never destroyed.
class TZAVRegeditImpl
{
public:
    static TZAVRegeditImpl& Instance();

    // Replaces the settings object; the prefix of the old one is dropped with it.
    void Open(const QString& organization, const QString& application);
    bool HasSettings() const;

    void BeginGroup(const QString& prefix);
    void EndGroup();

    // Keys below the current group prefix. Without a settings object reads are invalid and
    // writes are dropped.
    QVariant Value(const QString& key, const QVariant& defaultValue) const;
    void SetValue(const QString& key, const QVariant& value);
    void Remove(const QString& key);

    // Full keys ("Common/SkinStyle"), whatever prefix is set.
    QVariant FullValue(const QString& fullKey, const QVariant& defaultValue) const;
    void SetFullValue(const QString& fullKey, const QVariant& value);
    // The stored text; when it is empty, makeDefault's text is stored (when it is not empty and
    // there are settings) and returned. Two threads never store two different defaults.
    QString TextOrStoreDefault(const QString& fullKey, const std::function<QString()>& makeDefault);

private:
    TZAVRegeditImpl() = default;
    QString PrefixedKey(const QString& key) const;
    void WriteLocked(const QString& fullKey, const QVariant& value);

    mutable QReadWriteLock m_lock;
    std::unique_ptr<QSettings> m_settings;
    QStringList m_groups;
};
