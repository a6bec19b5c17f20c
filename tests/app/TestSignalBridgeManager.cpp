#include "app/TSignalBridgeManager.h"

#include <QSignalSpy>
#include <QThread>
#include <QUrlQuery>
#include <QtTest>

class TestSignalBridgeManager : public QObject
{
    Q_OBJECT
private slots:
    void openWebPageRoundTrip_data();
    void openWebPageRoundTrip();
    void listOfPairsCrossesThreads();
};

void TestSignalBridgeManager::openWebPageRoundTrip_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("encodedPart");
    QTest::newRow("query") << QStringLiteral("https://shop.example/a?b=1&c=2#/x") << QStringLiteral("%3Fb%3D1%26c%3D2");
    QTest::newRow("non-ascii") << QStringLiteral("https://shop.example/书") << QStringLiteral("%E4%B9%A6");
}

void TestSignalBridgeManager::openWebPageRoundTrip()
{
    QFETCH(QString, address);
    QFETCH(QString, encodedPart);
    QSignalSpy spy(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    TSignalBridgeManager::Instance()->OpenWebPage(address);
    QCOMPARE(spy.count(), 1);
    const QUrl link = spy.at(0).at(0).toUrl();
    QCOMPARE(link.scheme(), QStringLiteral("tavelo"));
    QCOMPARE(link.host(), QStringLiteral("url"));
    QVERIFY(link.toString(QUrl::FullyEncoded).contains(encodedPart));
    const QUrlQuery query(link);
    QCOMPARE(query.queryItems().size(), 1);
    QCOMPARE(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), address);
}

void TestSignalBridgeManager::listOfPairsCrossesThreads()
{
    TSignalBridgeManager* hub = TSignalBridgeManager::Instance();
    QList<QPair<QString, int>> received;
    QThread* receiverThread = QThread::currentThread();
    QThread* ranOn = nullptr;
    connect(hub, &TSignalBridgeManager::SearchPrefixCodeList, this, [&](QList<QPair<QString, int>> list) {
        received = list;
        ranOn = QThread::currentThread();
    });
    const QList<QPair<QString, int>> sent{{QStringLiteral("0123456789"), 3}, {QStringLiteral("42"), 7}};
    QThread* worker = QThread::create([hub, sent] { emit hub->SearchPrefixCodeList(sent); });
    worker->start();
    QTRY_COMPARE(received, sent);
    QCOMPARE(ranOn, receiverThread);
    worker->wait();
    delete worker;
}

QTEST_GUILESS_MAIN(TestSignalBridgeManager)
#include "TestSignalBridgeManager.moc"
