#include "app/TCommonApp.h"

#include <QtTest>

class TestCommonAppUtilities : public QObject
{
    Q_OBJECT
private slots:
    void formatFileSize_data();
    void formatFileSize();
    void calcPageCount_data();
    void calcPageCount();
    void calcGridLayout_data();
    void calcGridLayout();
    void gridLayoutLeavesResultWhenNothingFits();
};

void TestCommonAppUtilities::formatFileSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("negative") << qint64(-1) << QString();
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0B");
    QTest::newRow("one K is still bytes") << qint64(1024) << QStringLiteral("1024B");
    QTest::newRow("just above one K") << qint64(1025) << QStringLiteral("1.0K");
    QTest::newRow("one and a half K") << qint64(1536) << QStringLiteral("1.5K");
    QTest::newRow("whole K") << qint64(2048) << QStringLiteral("2K");
    QTest::newRow("one M is still K") << qint64(1048576) << QStringLiteral("1024K");
    QTest::newRow("one and a half M") << qint64(1572864) << QStringLiteral("1.5M");
    QTest::newRow("one G is still M") << qint64(1073741824) << QStringLiteral("1024M");
    QTest::newRow("one and a half G") << qint64(1610612736) << QStringLiteral("1.5G");
    QTest::newRow("five G") << qint64(5) * 1073741824 << QStringLiteral("5G");
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << QStringLiteral("8589934592.0G");
}

void TestCommonAppUtilities::formatFileSize()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(TCommonApp::FormatFileSize(bytes), text);
}

void TestCommonAppUtilities::calcPageCount_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("pageSize");
    QTest::addColumn<int>("pages");
    QTest::newRow("no items") << 0 << 10 << 1;
    QTest::newRow("no page size") << 25 << 0 << 1;
    QTest::newRow("negative total") << -5 << 10 << 1;
    QTest::newRow("negative page size") << 25 << -10 << 1;
    QTest::newRow("rounded up") << 25 << 10 << 3;
    QTest::newRow("exact") << 30 << 10 << 3;
    QTest::newRow("one item") << 1 << 10 << 1;
    QTest::newRow("largest total") << std::numeric_limits<int>::max() << 2 << 1073741824;
}

void TestCommonAppUtilities::calcPageCount()
{
    QFETCH(int, total);
    QFETCH(int, pageSize);
    QFETCH(int, pages);
    QCOMPARE(TCommonApp::CalcPageCount(total, pageSize), pages);
}

void TestCommonAppUtilities::calcGridLayout_data()
{
    QTest::addColumn<uint>("length");
    QTest::addColumn<uint>("itemSize");
    QTest::addColumn<uint>("minSpacing");
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("offset");
    QTest::addColumn<uint>("count");
    QTest::addColumn<uint>("spacing");
    // Goods icon view across: items 180 wide, at least 10 apart, spread between items.
    QTest::newRow("icons fit") << 1000u << 180u << 10u << 5 << 0u << 5u << 25u;
    QTest::newRow("icons too tight") << 920u << 180u << 10u << 5 << 0u << 4u << 66u;
    QTest::newRow("one icon") << 200u << 180u << 10u << 5 << 0u << 1u << 0u;
    QTest::newRow("exactly full") << 900u << 180u << 0u << 5 << 0u << 5u << 0u;
    // Version list: items 300 wide, space also before the first item, which is the offset.
    QTest::newRow("version list") << 1000u << 300u << 0u << 4 << 25u << 3u << 25u;
    QTest::newRow("spread over items") << 1000u << 300u << 0u << 0 << 0u << 3u << 33u;
    QTest::newRow("offset, several") << 1000u << 300u << 0u << 1 << 50u << 3u << 33u;
    QTest::newRow("offset, one") << 500u << 300u << 0u << 3 << 200u << 1u << 200u;
    QTest::newRow("unknown mode") << 1000u << 300u << 5u << 9 << 0u << 2u << 0u;
}

void TestCommonAppUtilities::calcGridLayout()
{
    QFETCH(uint, length);
    QFETCH(uint, itemSize);
    QFETCH(uint, minSpacing);
    QFETCH(int, mode);
    TGridLayoutRequest request;
    request.length = length;
    request.itemSize = itemSize;
    request.minSpacing = minSpacing;
    request.mode = mode;
    TGridLayoutResult result;
    CalcGridLayout(request, result);
    QTEST(result.offset, "offset");
    QTEST(result.count, "count");
    QTEST(result.spacing, "spacing");
}

void TestCommonAppUtilities::gridLayoutLeavesResultWhenNothingFits()
{
    const TGridLayoutRequest requests[] = {{100, 180, 10, 5}, {100, 0, 0, 4}};
    for (const TGridLayoutRequest& request : requests) {
        TGridLayoutResult result;
        result.offset = 7;
        result.count = 8;
        result.spacing = 9;
        CalcGridLayout(request, result);
        QCOMPARE(result.offset, 7u);
        QCOMPARE(result.count, 8u);
        QCOMPARE(result.spacing, 9u);
    }
    QCOMPARE(CalcGridSpacing(5, 1000, 180, 0), 0u);
    QCOMPARE(CalcGridSpacing(5, 1000, 0xFFFFFFFFu, 2), 0u);
}

QTEST_APPLESS_MAIN(TestCommonAppUtilities)
#include "TestCommonAppUtilities.moc"
