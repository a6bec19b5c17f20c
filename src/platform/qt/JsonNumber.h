#pragma once

#include <QJsonValue>
#include <QVariant>
#include <QtGlobal>
#include <cmath>
#include <limits>

namespace platform {

// The integer a JSON number names, when it lies within [min, max]; a fraction is cut toward
// zero. Anything else (no number, not finite, out of range) is false, as a missing key is:
// a double outside the target type must never reach a cast, whose result is undefined.
// Header-only, so the Qt-Core-only record types can use it too.
inline bool JsonInteger(const QJsonValue& value, qint64 min, qint64 max, qint64* out)
{
    if (!value.isDouble())
        return false;
    const QVariant exact = value.toVariant();
    qint64 number = 0;
    if (exact.userType() == QMetaType::LongLong) {
        number = exact.toLongLong();
    } else {
        const double real = value.toDouble();
        // 2^63 is exact as a double; every double below it converts.
        if (!std::isfinite(real) || real < -9223372036854775808.0 || real >= 9223372036854775808.0)
            return false;
        number = static_cast<qint64>(real);
    }
    if (number < min || number > max)
        return false;
    *out = number;
    return true;
}

// The same for a target type, over its whole range: JsonInteger<int>(value, &count).
template <typename T> bool JsonInteger(const QJsonValue& value, T* out)
{
    static_assert(std::numeric_limits<T>::is_integer && sizeof(T) <= sizeof(qint64), "an integer type");
    constexpr bool wide = sizeof(T) == sizeof(qint64) && !std::numeric_limits<T>::is_signed;
    constexpr qint64 max = wide ? std::numeric_limits<qint64>::max()
                                : static_cast<qint64>(std::numeric_limits<T>::max());
    qint64 number = 0;
    if (!JsonInteger(value, static_cast<qint64>(std::numeric_limits<T>::min()), max, &number))
        return false;
    *out = static_cast<T>(number);
    return true;
}

} // namespace platform
