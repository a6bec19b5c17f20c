/*
 * Feeds JSON numbers through Qt's parser and checks that JsonInteger accepts only what fits the
 * target type or the caller's range. Each table row runs through both the int and the qint64
 * overload; a separate test covers explicit bounds and quint32.
 */
#include "platform/qt/JsonNumber.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

QJsonValue Parse(const char* number)
{
    // The number is wrapped in an object because a QJsonDocument holds an object or an array.
    return QJsonDocument::fromJson(QByteArray("{\"n\":") + number + '}').object().value(QStringLiteral("n"));
}

struct TCase {
    const char* json;
    bool asInt;
    int intValue;
    bool asInt64;
    qint64 int64Value;
};

class JsonNumber : public testing::TestWithParam<TCase>
{
};

TEST_P(JsonNumber, IsRangeCheckedBeforeConversion)
{
    const TCase& c = GetParam();
    // No row expects -7, so finding it afterwards shows that a refused value left the output
    // untouched.
    int small = -7;
    qint64 large = -7;
    EXPECT_EQ(platform::JsonInteger(Parse(c.json), &small), c.asInt) << c.json;
    EXPECT_EQ(platform::JsonInteger(Parse(c.json), &large), c.asInt64) << c.json;
    EXPECT_EQ(small, c.asInt ? c.intValue : -7) << c.json;
    EXPECT_EQ(large, c.asInt64 ? c.int64Value : -7) << c.json;
}

// Fractions are cut towards zero, so -2.9 gives -2. 9223372036854775808 is 2^63, one more than
// qint64 holds. Strings, booleans and null are not converted.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonNumber,
    testing::Values(TCase{"12", true, 12, true, 12}, TCase{"-3", true, -3, true, -3}, TCase{"2.9", true, 2, true, 2},
                    TCase{"-2.9", true, -2, true, -2}, TCase{"2147483647", true, 2147483647, true, 2147483647},
                    TCase{"2147483648", false, 0, true, 2147483648LL},
                    TCase{"-2147483649", false, 0, true, -2147483649LL}, TCase{"1e300", false, 0, false, 0},
                    TCase{"-1e300", false, 0, false, 0}, TCase{"9223372036854775808", false, 0, false, 0},
                    TCase{"9007199254740992", false, 0, true, 9007199254740992LL}, TCase{"\"12\"", false, 0, false, 0},
                    TCase{"true", false, 0, false, 0}, TCase{"null", false, 0, false, 0}));

TEST(JsonNumberBounds, OutsideTheCallersRangeIsInvalid)
{
    qint64 value = 0;
    // Both bounds are passed in, and the upper one is inclusive.
    EXPECT_FALSE(platform::JsonInteger(Parse("0"), 1, 10, &value));
    EXPECT_TRUE(platform::JsonInteger(Parse("10"), 1, 10, &value));
    EXPECT_EQ(value, 10);
    EXPECT_FALSE(platform::JsonInteger(QJsonValue(QJsonValue::Undefined), 1, 10, &value));
    quint32 unsignedValue = 0;
    EXPECT_FALSE(platform::JsonInteger(Parse("-1"), &unsignedValue));
    EXPECT_TRUE(platform::JsonInteger(Parse("4294967295"), &unsignedValue));
    EXPECT_EQ(unsignedValue, 4294967295U);
}

} // namespace
