#pragma once

#include <QMetaType>
#include <QString>

// A printed code as a value: service number, item prefix, position suffix and the item's version.
// Built from the pen's 7 raw bytes (a big-endian 56-bit number printed as 22 digits whose last
// digit is a check digit) or from the texts web pages hand in. Every parser answers the zero code
// (not valid) on failure; callers test IsValid. Safe to copy between threads.
class TZavCode
{
public:
    TZavCode() = default;
    TZavCode(int service, quint64 prefix, quint32 suffix, int version = 0);

    static TZavCode FromDeviceCode(const char* bytes, int size);
    // The short form: 10 digits of prefix, optionally 5 of suffix; always service 0.
    static TZavCode FromZavCode(const QString& text);
    // The ISLI form: 6 digits of service and 15 more, any separators between them.
    static TZavCode FromIsliCode(const QString& text);

    // The weighted digit sum of the check digit, counted from the left; -1 for an empty or
    // non-digit text.
    static int LuhnSum(const QString& digits);

    bool IsValid() const;
    bool IsIsliPageCode() const;
    bool HasVersionSuffix() const;
    int Version() const;
    void SetVersion(int version);

    int Service() const { return m_service; }
    quint64 Prefix() const { return m_prefix; }
    quint32 Suffix() const { return m_suffix; }
    // The version field as stored, which Version() hides behind a version suffix.
    int StoredVersion() const { return m_version; }

    QString ServiceString() const;
    QString PrefixString() const;
    QString SuffixString() const;
    QString PrefixSuffixString() const;
    QString ToIsliString() const;
    QString ToString() const;

    bool operator==(const TZavCode& other) const;
    bool operator!=(const TZavCode& other) const { return !(*this == other); }

private:
    static TZavCode FromDigits(const QString& digits);
    int PrefixWidth() const;
    int SuffixWidth() const;

    int m_service = 0;
    quint64 m_prefix = 0;
    quint32 m_suffix = 0;
    int m_version = 0;
};

Q_DECLARE_METATYPE(TZavCode)
