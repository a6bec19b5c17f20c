/*
 * Checks the value type for a media code: its decoding from seven device bytes, from plain digits
 * and from ISLI text, its validity limits, the version hidden in high suffixes, its text forms and
 * the Luhn sum behind the check digit. Tests with a matching _data slot run once per row, and most
 * compare whole TZavCode values, so a stray field or version fails them too. Refused input is
 * expected to give the default code, which is invalid. The rows depend on each other only through
 * shared example numbers, mostly prefix 1234567890 with suffix 1.
 */
#include "content/records/TZavCode.h"

#include <QtTest>

namespace {

// Two hex digits make one byte, so the 14-digit texts below give the seven bytes of a device code.
// fromHex skips characters that are not hex digits, so a typing slip shortens the array instead of
// raising an error.
QByteArray Bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Builds the expected list in the order the caller gives; textForms compares it by position, so
// the order must match the one in which that test calls the getters.
QStringList Forms(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromLatin1(text));
    return list;
}

} // namespace

class TestZavCode : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name: X takes its rows from X_data. Renaming one of
    // the two without the other leaves the test without its columns.
    void fromDeviceCode_data();
    void fromDeviceCode();
    void fromDeviceCodeRefusesBadInput();
    void fromZavCode_data();
    void fromZavCode();
    void fromIsliCode_data();
    void fromIsliCode();
    void validity_data();
    void validity();
    void specialSuffixes_data();
    void specialSuffixes();
    void setVersion();
    void textForms_data();
    void textForms();
    void luhnSum_data();
    void luhnSum();
    void travelsThroughQueuedSignals();
};

void TestZavCode::fromDeviceCode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("service");
    // The type streamed into a row must be exactly the type of its column, which is why the rows
    // wrap their numbers in quint64 and quint32; a plain int literal would stop the run.
    QTest::addColumn<quint64>("prefix");
    QTest::addColumn<quint32>("suffix");
    QTest::addColumn<QString>("isli");

    // Read as one big-endian number, the bytes are 1234567890000012: ten digits of prefix, five of
    // suffix (00001) and the check digit 2. The service counts in steps of 10^16, so it is 0 here
    // and the number simply has 16 digits.
    QTest::newRow("service 0, left-anchored check 2") << Bytes("0462d53c88d88c") << true << 0 << quint64(1234567890)
                                                      << quint32(1) << QStringLiteral("000000-123456789000001-2");
    // The right-anchored Luhn digit of the same body (5) must not pass.
    QTest::newRow("service 0, right-anchored check 5")
        << Bytes("0462d53c88d88f") << false << 0 << quint64(0) << quint32(0) << QString();
    QTest::newRow("service 0, suffix 1") << Bytes("038d7ea4c68012") << true << 0 << quint64(1000000000) << quint32(1)
                                         << QStringLiteral("000000-100000000000001-8");
    // The same number layout with another split: 11234567890120079 is service 1, then twelve
    // digits of prefix, three of suffix (007) and the check digit 9.
    QTest::newRow("service 1") << Bytes("27e9c7ac4bad8f") << true << 1 << quint64(123456789012) << quint32(7)
                               << QStringLiteral("000001-123456789012007-9");
    QTest::newRow("service 2") << Bytes("4b70ba1c0cbac2") << true << 2 << quint64(123456789012345) << quint32(0)
                               << QStringLiteral("000002-123456789012345-8");
    // The check digit, 6, is right for this body, so the row is refused for its service number
    // alone.
    QTest::newRow("service 3 not supported")
        << Bytes("6ef7ac8bcdbac0") << false << 0 << quint64(0) << quint32(0) << QString();
    // The number is 19: suffix 1 with its correct check digit 9. Only the zero prefix makes it
    // invalid.
    QTest::newRow("prefix all zero") << Bytes("00000000000013") << false << 0 << quint64(0) << quint32(0) << QString();
    QTest::newRow("all zero") << Bytes("00000000000000") << false << 0 << quint64(0) << quint32(0) << QString();
    // The largest code of service 0. It is one step of 10^16 less 5, so it also guards the border
    // to service 1: an error in splitting off the service would show here.
    QTest::newRow("page code") << Bytes("2386f26fc0fffb") << true << 0 << quint64(9999999999) << quint32(99999)
                               << QStringLiteral("000000-999999999999999-5");
}

void TestZavCode::fromDeviceCode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, service);
    QFETCH(quint64, prefix);
    QFETCH(quint32, suffix);
    QFETCH(QString, isli);

    const TZavCode code = TZavCode::FromDeviceCode(bytes.constData(), bytes.size());
    QCOMPARE(code.IsValid(), valid);
    // Comparing the whole value, not just validity, makes sure that a refused input leaves no
    // half-decoded service, prefix or suffix behind. It also requires version 0 after decoding,
    // since equality includes the version.
    QCOMPARE(code, valid ? TZavCode(service, prefix, suffix) : TZavCode());
    QCOMPARE(code.ToIsliString(), isli);
}

void TestZavCode::fromDeviceCodeRefusesBadInput()
{
    const QByteArray good = Bytes("0462d53c88d88c");
    QCOMPARE(TZavCode::FromDeviceCode(nullptr, 7), TZavCode());
    QCOMPARE(TZavCode::FromDeviceCode(good.constData(), 6), TZavCode());
    // The first seven bytes are still a good code, so this shows that the length must be exactly
    // seven and that surplus bytes are not cut off.
    const QByteArray longer = good + '\0';
    QCOMPARE(TZavCode::FromDeviceCode(longer.constData(), 8), TZavCode());
    QCOMPARE(TZavCode::FromDeviceCode(good.constData(), 7).ToString(), QStringLiteral("TZavCode(0,1234567890,1)"));
}

void TestZavCode::fromZavCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TZavCode>("expected");

    // Only 10 or 15 digits are taken, and the result belongs to service 0: ten digits are the
    // prefix alone, with suffix 0, while 15 add a five-digit suffix.
    QTest::newRow("10 digits") << QStringLiteral("1234567890") << TZavCode(0, 1234567890, 0);
    QTest::newRow("15 digits") << QStringLiteral("123456789012345") << TZavCode(0, 1234567890, 12345);
    QTest::newRow("11 digits") << QStringLiteral("12345678901") << TZavCode();
    QTest::newRow("empty") << QString() << TZavCode();
    QTest::newRow("prefix zero") << QStringLiteral("0000000000") << TZavCode();
    // A letter anywhere makes it no code, not the code that its digits would read as.
    QTest::newRow("letters in suffix") << QStringLiteral("1234567890abcde") << TZavCode();
    QTest::newRow("letters in prefix") << QStringLiteral("12345x7890") << TZavCode();
    // This text and the next are ten characters long, so the length test lets them through; they
    // must fail because one character is not a digit. A check by number conversion alone could
    // accept a leading sign or blank.
    QTest::newRow("sign") << QStringLiteral("+234567890") << TZavCode();
    QTest::newRow("blanks") << QStringLiteral(" 234567890") << TZavCode();
}

void TestZavCode::fromZavCode()
{
    QFETCH(QString, text);
    QFETCH(TZavCode, expected);
    QCOMPARE(TZavCode::FromZavCode(text), expected);
}

void TestZavCode::fromIsliCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TZavCode>("expected");

    // Separators may stand anywhere or be missing; what counts is the digits left over, 21 without
    // the check digit or 22 with it. The first six are the service, which then decides how the
    // other 15 split: 10 and 5, 12 and 3, or 15 and none.
    QTest::newRow("separators") << QStringLiteral("000000-1234567890-00001-2") << TZavCode(0, 1234567890, 1);
    QTest::newRow("no check digit") << QStringLiteral("000000123456789000001") << TZavCode(0, 1234567890, 1);
    // The right digit would be 2. Unlike FromDeviceCode, which refuses a wrong check digit, this
    // parser drops the 22nd digit unread.
    QTest::newRow("wrong check digit ignored")
        << QStringLiteral("0000001234567890000019") << TZavCode(0, 1234567890, 1);
    QTest::newRow("service 1") << QStringLiteral("000001 123456789012 007") << TZavCode(1, 123456789012, 7);
    QTest::newRow("service 2") << QStringLiteral("000002-123456789012345") << TZavCode(2, 123456789012345, 0);
    QTest::newRow("20 digits") << QStringLiteral("00000012345678900000") << TZavCode();
    QTest::newRow("service 3") << QStringLiteral("000003123456789012345") << TZavCode();
    QTest::newRow("prefix zero") << QStringLiteral("000000000000000000001") << TZavCode();
}

void TestZavCode::fromIsliCode()
{
    QFETCH(QString, text);
    QFETCH(TZavCode, expected);
    QCOMPARE(TZavCode::FromIsliCode(text), expected);
}

void TestZavCode::validity_data()
{
    QTest::addColumn<TZavCode>("code");
    QTest::addColumn<bool>("valid");

    QTest::newRow("zero code") << TZavCode() << false;
    // The limits follow from the digits each service has: 10 and 5 for service 0, 12 and 3 for
    // service 1, 15 and none for service 2. The rows put the largest values that fit next to
    // values one too large.
    QTest::newRow("0 largest") << TZavCode(0, 9999999999ULL, 99999) << true;
    QTest::newRow("0 prefix too long") << TZavCode(0, 10000000000ULL, 0) << false;
    QTest::newRow("0 suffix too long") << TZavCode(0, 1, 100000) << false;
    QTest::newRow("1 largest") << TZavCode(1, 999999999999ULL, 999) << true;
    QTest::newRow("1 suffix too long") << TZavCode(1, 1, 1000) << false;
    QTest::newRow("2 largest") << TZavCode(2, 999999999999999ULL, 0) << true;
    QTest::newRow("2 with suffix") << TZavCode(2, 1, 1) << false;
    QTest::newRow("2 prefix too long") << TZavCode(2, 1000000000000000ULL, 0) << false;
    QTest::newRow("service 3") << TZavCode(3, 1, 0) << false;
    QTest::newRow("service -1") << TZavCode(-1, 1, 0) << false;
}

void TestZavCode::validity()
{
    QFETCH(TZavCode, code);
    QFETCH(bool, valid);
    QCOMPARE(code.IsValid(), valid);
    // Ties the text form to validity: an invalid code must give empty text, never digits that
    // could pass for a real code.
    QCOMPARE(code.PrefixSuffixString().isEmpty(), !valid);
}

void TestZavCode::specialSuffixes_data()
{
    QTest::addColumn<TZavCode>("code");
    QTest::addColumn<bool>("page");
    QTest::addColumn<bool>("versionSuffix");
    QTest::addColumn<int>("version");

    // The top suffix is the page code, and the 35 below it carry a version, counted down from it:
    // 99999 - 99998 = 1 up to 99999 - 99964 = 35. Such a suffix overrides the stored version, here
    // 3; for the page code and for 99963 the stored one is returned.
    QTest::newRow("0 page") << TZavCode(0, 1, 99999, 3) << true << false << 3;
    QTest::newRow("0 version 1") << TZavCode(0, 1, 99998, 3) << false << true << 1;
    QTest::newRow("0 version 35") << TZavCode(0, 1, 99964, 3) << false << true << 35;
    QTest::newRow("0 below version range") << TZavCode(0, 1, 99963, 3) << false << false << 3;
    // Service 1 has three suffix digits, so its page code is 999 and its versions run from 998
    // down to 964.
    QTest::newRow("1 page") << TZavCode(1, 1, 999) << true << false << 0;
    QTest::newRow("1 version 1") << TZavCode(1, 1, 998) << false << true << 1;
    QTest::newRow("1 version 35") << TZavCode(1, 1, 964) << false << true << 35;
    QTest::newRow("1 below version range") << TZavCode(1, 1, 963, 7) << false << false << 7;
    QTest::newRow("2 has none") << TZavCode(2, 1, 0, 2) << false << false << 2;
    // The page test does not look at validity.
    QTest::newRow("invalid page") << TZavCode(0, 0, 99999) << true << false << 0;
}

void TestZavCode::specialSuffixes()
{
    QFETCH(TZavCode, code);
    QFETCH(bool, page);
    QFETCH(bool, versionSuffix);
    QFETCH(int, version);
    QCOMPARE(code.IsIsliPageCode(), page);
    QCOMPARE(code.HasVersionSuffix(), versionSuffix);
    QCOMPARE(code.Version(), version);
}

void TestZavCode::setVersion()
{
    TZavCode code(0, 1234567890, 1);
    code.SetVersion(35);
    QCOMPARE(code.Version(), 35);
    // Versions go from 0 to 35. A value outside is ignored, neither clamped nor reset to 0, so the
    // 35 set before must survive both bad calls.
    code.SetVersion(36);
    QCOMPARE(code.Version(), 35);
    code.SetVersion(-1);
    QCOMPARE(code.Version(), 35);
    code.SetVersion(0);
    QCOMPARE(code.Version(), 0);
    // The version is part of equality but not of the debug text.
    TZavCode other(0, 1234567890, 1, 4);
    QVERIFY(other != code);
    QCOMPARE(other.ToString(), code.ToString());
    // Behind a version suffix the stored field still reads back, with every other field.
    TZavCode suffixed(1, 123456789012ull, 990, 7);
    // 999 - 990 = 9 comes from the suffix and hides the stored 7, which StoredVersion still
    // returns.
    QCOMPARE(suffixed.Version(), 9);
    QCOMPARE(suffixed.StoredVersion(), 7);
    QCOMPARE(suffixed.Service(), 1);
    QCOMPARE(suffixed.Prefix(), 123456789012ull);
    QCOMPARE(suffixed.Suffix(), 990u);
}

void TestZavCode::textForms_data()
{
    QTest::addColumn<TZavCode>("code");
    QTest::addColumn<QStringList>("forms"); // service, prefix, suffix, prefix+suffix, ISLI, debug

    QTest::newRow("service 0") << TZavCode(0, 1234567890, 1)
                               << Forms({"000000", "1234567890", "00001", "123456789000001", "000000-123456789000001-2",
                                         "TZavCode(0,1234567890,1)"});
    // Small numbers show the padding: 42 fills up to twelve digits and 7 to three, so that the
    // joined text always has 15 digits and can be split again.
    QTest::newRow("service 1") << TZavCode(1, 42, 7)
                               << Forms({"000001", "000000000042", "007", "000000000042007", "000001-000000000042007-3",
                                         "TZavCode(1,42,7)"});
    QTest::newRow("service 2") << TZavCode(2, 123456789012345ULL, 0)
                               << Forms({"000002", "123456789012345", "", "123456789012345", "000002-123456789012345-8",
                                         "TZavCode(2,123456789012345,0)"});
    QTest::newRow("invalid") << TZavCode(0, 0, 1) << Forms({"", "", "", "", "", ""});
}

void TestZavCode::textForms()
{
    QFETCH(TZavCode, code);
    QFETCH(QStringList, forms);
    const QStringList actual{code.ServiceString(),      code.PrefixString(), code.SuffixString(),
                             code.PrefixSuffixString(), code.ToIsliString(), code.ToString()};
    QCOMPARE(actual, forms);
    // Reading the ISLI text back must give an equal code. This holds for rows with version 0 only,
    // because the text shows no version while equality compares it.
    if (code.IsValid())
        QCOMPARE(TZavCode::FromIsliCode(code.ToIsliString()), code);
}

void TestZavCode::luhnSum_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("sum");

    // -1 marks input with no usable sum, which no real sum of digits can be.
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("letter") << QStringLiteral("12a") << -1;
    QTest::newRow("blank") << QStringLiteral("1 2") << -1;
    // Every second digit from the left is doubled, starting with the second one. Counting from the
    // left is what separates this sum from the usual Luhn rule, which counts from the right end.
    QTest::newRow("odd positions doubled") << QStringLiteral("1212") << 1 + 4 + 1 + 4;
    // 9 doubled is 18, which counts as 1 + 8 = 9.
    QTest::newRow("doubled above 9 reduced") << QStringLiteral("09") << 9;
    // 1+4+3+8+5+3+7+7+9 for the digits 1 to 9, plus the last 1, gives 48. The check digit 2 fills
    // it up to 50, as in the first device code row; doubling the other positions would give 45 and
    // the digit 5 refused there.
    QTest::newRow("example body") << QStringLiteral("000000123456789000001") << 48;
}

void TestZavCode::luhnSum()
{
    QFETCH(QString, digits);
    QFETCH(int, sum);
    QCOMPARE(TZavCode::LuhnSum(digits), sum);
}

void TestZavCode::travelsThroughQueuedSignals()
{
    // A queued connection copies its arguments through the meta type system, which must know the
    // type by this name at run time.
    QVERIFY(QMetaType::type("TZavCode") != QMetaType::UnknownType);
    // Every field is nonzero, the version included, so losing one of them on the way through the
    // variant would show in the comparison.
    const TZavCode code(1, 42, 7, 3);
    const QVariant carried = QVariant::fromValue(code);
    QCOMPARE(carried.value<TZavCode>(), code);
}

// None of these tests needs an event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestZavCode)
#include "TestZavCode.moc"
