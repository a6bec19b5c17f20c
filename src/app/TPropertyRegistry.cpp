/*
 * Keeps a map of named values for each reserved key. A key must be reserved through InsertKey,
 * AddKey or NewKey before SetProperty accepts values for it, and RemoveKey drops the key with its
 * values.
 */
#include "app/TPropertyRegistry.h"

#include <QRegularExpression>
#include <QUuid>

TPropertyRegistry* TPropertyRegistry::Instance()
{
    static TPropertyRegistry instance;
    return &instance;
}

bool TPropertyRegistry::InsertKey(const QString& key)
{
    // A second insert must not wipe the values already stored under the key.
    if (m_properties.contains(key))
        return false;
    m_properties.insert(key, QMap<QString, QVariant>());
    return true;
}

bool TPropertyRegistry::AddKey(const QString& key)
{
    return InsertKey(key);
}

QString TPropertyRegistry::NewKey()
{
    // A UUID's text has braces and dashes; without them 32 hex digits remain, so prefixes of 4 to
    // 32 characters are tried.
    static const QRegularExpression decoration(QStringLiteral("[{}-]"));
    QString text = QUuid::createUuid().toString();
    text.remove(decoration);
    if (text.size() < 4)
        return QString();
    // The shortest unused prefix keeps keys short while staying unique.
    for (int length = 4; length <= text.size(); ++length) {
        const QString candidate = text.left(length);
        // InsertKey tests and reserves in one step: with "3f2a" taken, "3f2a9" is tried next.
        if (InsertKey(candidate))
            return candidate;
    }
    return QString();
}

bool TPropertyRegistry::SetProperty(const QString& key, const QString& name, const QVariant& value)
{
    auto it = m_properties.find(key);
    if (it == m_properties.end())
        return false;
    it->insert(name, value);
    return true;
}

QVariant TPropertyRegistry::GetProperty(const QString& key, const QString& name) const
{
    auto it = m_properties.constFind(key);
    // An unknown key and an unknown name both give an invalid QVariant.
    if (it == m_properties.constEnd())
        return QVariant();
    return it->value(name);
}

bool TPropertyRegistry::RemoveKey(const QString& key)
{
    return m_properties.remove(key) > 0;
}
