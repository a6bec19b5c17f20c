#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// Process-wide map from a key to named values (GUI thread only, no lock).
class TPropertyRegistry
{
public:
    static TPropertyRegistry* Instance();

    bool InsertKey(const QString& key);
    bool AddKey(const QString& key);
    // A fresh key, already reserved; empty when none could be found.
    QString NewKey();
    bool SetProperty(const QString& key, const QString& name, const QVariant& value);
    QVariant GetProperty(const QString& key, const QString& name) const;
    bool RemoveKey(const QString& key);

private:
    TPropertyRegistry() = default;

    QMap<QString, QMap<QString, QVariant>> m_properties;
};
