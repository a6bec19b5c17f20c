#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <mutex>

namespace libplayer {

class TMatchRegurBase;

// Whether a file's bytes fit the type its name claims, by the built-in signature rules. One
// table per process; the bytes handed over by SetData and the type of the last check are shared,
// so SetData and VerifyFileType each hold the table's lock throughout. Any thread.
class TSignatureTable
{
public:
    static TSignatureTable& Instance();
    ~TSignatureTable();
    TSignatureTable(const TSignatureTable&) = delete;
    TSignatureTable& operator=(const TSignatureTable&) = delete;

    void SetData(const QByteArray& bytes);
    // The file (or, with an empty filePath, the bytes of SetData) fits the rule of type (the
    // file's suffix when empty); true for a type without a rule. A symbolic link, an empty or a
    // missing file never fits.
    bool VerifyFileType(const QString& filePath, const QString& type);
    QByteArray GetData() const;
    QString GetCurrentType() const;
    // Parses the built-in rules, each replacing an earlier rule of its type.
    void LoadBuiltInRules();

private:
    friend class TSignatureMatcher;
    TSignatureTable();

    // For the rules' data branch, under the lock VerifyFileType holds.
    const QByteArray& DataLocked() const { return m_data; }
    const QString& CurrentTypeLocked() const { return m_currentType; }

    QHash<QString, TMatchRegurBase*> m_rules;
    QByteArray m_data;
    QString m_currentType;
    mutable std::mutex m_lock;
};

} // namespace libplayer
