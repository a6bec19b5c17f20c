/*
 * Turns pen bytes and digit texts into code values, and values back into zero-padded texts. The
 * parsers check their input's form, then hand digits to FromDigits or build the value directly,
 * and let IsValid judge the number ranges. The service number decides how 15 body digits split
 * into prefix and suffix, and the text getters rely on the same widths. High suffixes of services
 * 0 and 1 carry a page mark or a version instead of a plain position.
 */
#include "content/records/TZavCode.h"

#include <QByteArray>
#include <QDebug>

namespace {

constexpr int kDeviceCodeSize = 7;
constexpr int kCodeDigits = 22;
constexpr int kServiceDigits = 6;
constexpr int kBodyDigits = 15;
constexpr int kMaxVersion = 35;

// Registers the type by name during static initialisation, so queued signals can carry it.
const int kMetaTypeId = qRegisterMetaType<TZavCode>("TZavCode");

bool AllDigits(const QString& text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Widths of prefix and suffix by service; 0 for a service that does not exist.
int PrefixWidthOf(int service)
{
    // Prefix and suffix widths add up to 15 for each known service: 10 + 5, 12 + 3 and 15 + 0. A
    // change here must keep SuffixWidthOf and the limits in IsValid in step.
    switch (service) {
    case 0:
        return 10;
    case 1:
        return 12;
    case 2:
        return 15;
    default:
        return 0;
    }
}

int SuffixWidthOf(int service)
{
    return service == 0 ? 5 : service == 1 ? 3 : 0;
}

QString HexBytes(const char* bytes, int size)
{
    return QString::fromLatin1(QByteArray(bytes, size).toHex(' '));
}

} // namespace

TZavCode::TZavCode(int service, quint64 prefix, quint32 suffix, int version)
    : m_service(service), m_prefix(prefix), m_suffix(suffix), m_version(version)
{
    Q_UNUSED(kMetaTypeId);
}

TZavCode TZavCode::FromDeviceCode(const char* bytes, int size)
{
    if (!bytes || size != kDeviceCodeSize) {
        qWarning() << "TZavCode::FromDeviceCode"
                   << "!code || size != 7" << static_cast<const void*>(bytes) << size;
        return TZavCode();
    }
    // The cast to an unsigned byte keeps bytes from 0x80 up from being sign-extended over the
    // higher bits. Bytes 00 00 00 00 0F 42 48 give 1000008, padded to 0000000000000001000008:
    // service 0, prefix 1, suffix 0, check digit 8.
    quint64 value = 0;
    for (int i = 0; i < kDeviceCodeSize; ++i)
        value = (value << 8) | static_cast<quint8>(bytes[i]);
    if (value == 0) {
        qWarning() << "TZavCode::FromDeviceCode"
                   << "codeU64 is 0 code is" << HexBytes(bytes, size);
        return TZavCode();
    }
    const QString digits = QStringLiteral("%1").arg(value, kCodeDigits, 10, QLatin1Char('0'));
    if (digits.size() != kCodeDigits) {
        qWarning() << "TZavCode::FromDeviceCode"
                   << "printf_size is" << digits.size() << "code is" << HexBytes(bytes, size);
        return TZavCode();
    }
    // The check digit is added unweighted and must bring the sum to a multiple of 10. In the
    // example the 1 stands at index 15 and counts double, so 2 + 8 = 10.
    const int sum = LuhnSum(digits.left(kCodeDigits - 1)) + digits.at(kCodeDigits - 1).digitValue();
    if (sum % 10 != 0) {
        qWarning() << "TZavCode::FromDeviceCode"
                   << "verify failed code is" << digits;
        return TZavCode();
    }
    if (PrefixWidthOf(digits.leftRef(kServiceDigits).toInt()) == 0) {
        qWarning() << "TZavCode::FromDeviceCode"
                   << "service not supported" << digits;
        return TZavCode();
    }
    const TZavCode code = FromDigits(digits);
    // A matching check digit does not rule out prefix 0: the value 55 has suffix 5 and check digit
    // 5, passes the sum and is refused here.
    if (!code.IsValid()) {
        qWarning() << "TZavCode::FromDeviceCode"
                   << "service/prefix/suffix is invalid" << digits;
        return TZavCode();
    }
    return code;
}

TZavCode TZavCode::FromZavCode(const QString& text)
{
    // Only digits count: a text with letters in it is no code at all, not the code 0.
    if ((text.size() != 10 && text.size() != 15) || !AllDigits(text))
        return TZavCode();
    // "000001234500007" gives prefix 12345 and suffix 7; a 10-digit text gets suffix 0. All zeros
    // fail IsValid because of the prefix.
    const quint64 prefix = text.leftRef(10).toULongLong();
    const quint32 suffix = text.size() == 15 ? text.rightRef(5).toUInt() : 0;
    const TZavCode code(0, prefix, suffix);
    return code.IsValid() ? code : TZavCode();
}

TZavCode TZavCode::FromIsliCode(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    // 21 digits are enough. Digits after them, such as a trailing check digit, are accepted but
    // not compared.
    if (digits.size() < kServiceDigits + kBodyDigits)
        return TZavCode();
    const TZavCode code = FromDigits(digits);
    return code.IsValid() ? code : TZavCode();
}

// Expects at least 21 digits, service first. The result may still have prefix 0, so callers test
// IsValid; an unknown service gives the zero code, which fails that test too.
TZavCode TZavCode::FromDigits(const QString& digits)
{
    const int service = digits.leftRef(kServiceDigits).toInt();
    const int prefixWidth = PrefixWidthOf(service);
    if (prefixWidth == 0)
        return TZavCode();
    const int suffixWidth = SuffixWidthOf(service);
    const quint64 prefix = digits.midRef(kServiceDigits, prefixWidth).toULongLong();
    const quint32 suffix = suffixWidth ? digits.midRef(kServiceDigits + prefixWidth, suffixWidth).toUInt() : 0;
    return TZavCode(service, prefix, suffix);
}

int TZavCode::LuhnSum(const QString& digits)
{
    if (digits.isEmpty() || !AllDigits(digits))
        return -1;
    int sum = 0;
    // Digits at odd indexes count double, and a two-digit product is reduced to its digit sum by
    // taking 9 off: "17" gives 1 + (14 - 9) = 6.
    for (int i = 0; i < digits.size(); ++i) {
        int value = digits.at(i).digitValue() * (i % 2 ? 2 : 1);
        sum += value > 9 ? value - 9 : value;
    }
    return sum;
}

bool TZavCode::IsValid() const
{
    // The limits are the largest numbers that fit the service's widths, so the padded texts never
    // grow longer. Prefix 0 is refused, which makes a default-built code invalid. The version is
    // not checked.
    switch (m_service) {
    case 0:
        return m_prefix > 0 && m_prefix <= 9999999999ULL && m_suffix < 100000;
    case 1:
        return m_prefix > 0 && m_prefix <= 999999999999ULL && m_suffix < 1000;
    case 2:
        return m_prefix > 0 && m_prefix <= 999999999999999ULL && m_suffix == 0;
    default:
        return false;
    }
}

bool TZavCode::IsIsliPageCode() const
{
    return (m_service == 0 && m_suffix == 99999) || (m_service == 1 && m_suffix == 999);
}

bool TZavCode::HasVersionSuffix() const
{
    // These 35 suffixes lie just below the page code and count downwards: 99998 is version 1 and
    // 99964 is version 35, likewise 998 and 964 for service 1.
    return (m_service == 0 && m_suffix >= 99964 && m_suffix <= 99998)
           || (m_service == 1 && m_suffix >= 964 && m_suffix <= 998);
}

int TZavCode::Version() const
{
    if (!HasVersionSuffix())
        return m_version;
    return static_cast<int>((m_service == 0 ? 99999u : 999u) - m_suffix);
}

void TZavCode::SetVersion(int version)
{
    // The unsigned comparison also rejects negative numbers, since -1 becomes a huge value. An
    // out-of-range version leaves the stored one unchanged.
    if (static_cast<unsigned>(version) <= static_cast<unsigned>(kMaxVersion))
        m_version = version;
}

int TZavCode::PrefixWidth() const
{
    return PrefixWidthOf(m_service);
}

int TZavCode::SuffixWidth() const
{
    return SuffixWidthOf(m_service);
}

QString TZavCode::ServiceString() const
{
    return IsValid() ? QStringLiteral("%1").arg(m_service, kServiceDigits, 10, QLatin1Char('0')) : QString();
}

QString TZavCode::PrefixString() const
{
    return IsValid() ? QStringLiteral("%1").arg(m_prefix, PrefixWidth(), 10, QLatin1Char('0')) : QString();
}

QString TZavCode::SuffixString() const
{
    if (!IsValid() || SuffixWidth() == 0)
        return QString();
    return QStringLiteral("%1").arg(m_suffix, SuffixWidth(), 10, QLatin1Char('0'));
}

QString TZavCode::PrefixSuffixString() const
{
    // Always 15 digits for a valid code, with or without a suffix.
    return IsValid() ? PrefixString() + SuffixString() : QString();
}

QString TZavCode::ToIsliString() const
{
    if (!IsValid())
        return QString();
    const QString body = ServiceString() + QLatin1Char('-') + PrefixSuffixString();
    const int sum = LuhnSum(ServiceString() + PrefixSuffixString());
    if (sum < 0)
        return body;
    // The outer remainder turns 10 into 0 when the sum is already a multiple of 10. Prefix 1 of
    // service 0 gives sum 2, so the text is "000000-000000000100000-8".
    return body + QLatin1Char('-') + QString::number((10 - sum % 10) % 10);
}

QString TZavCode::ToString() const
{
    if (!IsValid())
        return QString();
    return QStringLiteral("TZavCode(%1,%2,%3)").arg(m_service).arg(m_prefix).arg(m_suffix);
}

bool TZavCode::operator==(const TZavCode& other) const
{
    // Compares the stored version, not Version(), so two codes with the same version suffix can
    // still differ.
    return m_service == other.m_service && m_prefix == other.m_prefix && m_suffix == other.m_suffix
           && m_version == other.m_version;
}
