#include <QtTest>
class TestWebEngineView : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestWebEngineView)
#include "TestWebEngineView.moc"
