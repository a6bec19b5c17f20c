#include <QtTest>
class TestWebBridgeQueries : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestWebBridgeQueries)
#include "TestWebBridgeQueries.moc"
