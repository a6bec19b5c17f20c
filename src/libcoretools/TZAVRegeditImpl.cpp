/*
 * Reads and writes the library's settings through one shared QSettings object and a list of open
 * groups, both guarded by a read-write lock. Open has to run first: until then Value and FullValue
 * return an invalid QVariant, not the caller's default, and writes are dropped. Value, SetValue
 * and Remove build their key from the group list, while the full-key calls pass it by. SetValue,
 * SetFullValue and TextOrStoreDefault all store through WriteLocked.
 */
#include "libcoretools/TZAVRegeditImpl.h"

#include "platform/qt/UserSettings.h"

TZAVRegeditImpl& TZAVRegeditImpl::Instance()
{
    // Never destroyed: the settings object must stay usable by anything that runs at exit.
    static TZAVRegeditImpl* instance = new TZAVRegeditImpl();
    return *instance;
}

void TZAVRegeditImpl::Open(const QString& organization, const QString& application)
{
    // Built before the lock is taken, so other threads wait only for the swap.
    std::unique_ptr<QSettings> settings = platform::OpenUserSettings(organization, application);
    QWriteLocker locker(&m_lock);
    m_settings = std::move(settings);
    m_groups.clear();
}

bool TZAVRegeditImpl::HasSettings() const
{
    QReadLocker locker(&m_lock);
    return m_settings != nullptr;
}

void TZAVRegeditImpl::BeginGroup(const QString& prefix)
{
    QWriteLocker locker(&m_lock);
    // An empty prefix is recorded too, so that its EndGroup removes this entry and not an outer
    // group.
    if (m_settings)
        m_groups.append(prefix);
}

void TZAVRegeditImpl::EndGroup()
{
    QWriteLocker locker(&m_lock);
    if (m_settings && !m_groups.isEmpty())
        m_groups.removeLast();
}

// The caller must hold m_lock, since this walks m_groups. Groups "A", "" and "B" with key "k" give
// "A/B/k".
QString TZAVRegeditImpl::PrefixedKey(const QString& key) const
{
    QStringList parts;
    for (const QString& group : m_groups) {
        if (!group.isEmpty())
            parts.append(group);
    }
    if (!key.isEmpty())
        parts.append(key);
    return parts.join(QLatin1Char('/'));
}

QVariant TZAVRegeditImpl::Value(const QString& key, const QVariant& defaultValue) const
{
    // An empty key names nothing, as in QSettings, even below a group.
    if (key.isEmpty())
        return QVariant();
    QReadLocker locker(&m_lock);
    return m_settings ? m_settings->value(PrefixedKey(key), defaultValue) : QVariant();
}

void TZAVRegeditImpl::SetValue(const QString& key, const QVariant& value)
{
    if (key.isEmpty())
        return;
    QWriteLocker locker(&m_lock);
    WriteLocked(PrefixedKey(key), value);
}

void TZAVRegeditImpl::Remove(const QString& key)
{
    QWriteLocker locker(&m_lock);
    if (!m_settings)
        return;
    // An empty key is let through here, unlike in SetValue: it yields the path of the current
    // group, which QSettings removes with everything below it.
    m_settings->remove(PrefixedKey(key));
    m_settings->sync();
}

QVariant TZAVRegeditImpl::FullValue(const QString& fullKey, const QVariant& defaultValue) const
{
    QReadLocker locker(&m_lock);
    return m_settings ? m_settings->value(fullKey, defaultValue) : QVariant();
}

void TZAVRegeditImpl::SetFullValue(const QString& fullKey, const QVariant& value)
{
    QWriteLocker locker(&m_lock);
    WriteLocked(fullKey, value);
}

QString TZAVRegeditImpl::TextOrStoreDefault(const QString& fullKey, const std::function<QString()>& makeDefault)
{
    {
        QReadLocker locker(&m_lock);
        const QString stored = m_settings ? m_settings->value(fullKey).toString() : QString();
        if (!stored.isEmpty())
            return stored;
    }
    // Another thread may have stored a text between the two locks, so the value is read again
    // before a default is made.
    QWriteLocker locker(&m_lock);
    if (!m_settings)
        return makeDefault();
    const QString stored = m_settings->value(fullKey).toString();
    if (!stored.isEmpty())
        return stored;
    // Runs with the write lock held. The lock is not recursive, so makeDefault must not call back
    // into this object or it would deadlock.
    const QString fallback = makeDefault();
    if (!fallback.isEmpty())
        WriteLocked(fullKey, fallback);
    return fallback;
}

// The caller must hold m_lock for writing.
void TZAVRegeditImpl::WriteLocked(const QString& fullKey, const QVariant& value)
{
    if (!m_settings)
        return;
    m_settings->setValue(fullKey, value);
    m_settings->sync();
}
