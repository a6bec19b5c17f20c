#include "app/TPropertyRegistry.h"

#include <QSet>
#include <QtTest>

class TestPropertyRegistry : public QObject
{
    Q_OBJECT
private slots:
    void newKeysAreUniqueWhilePresent();
    void propertiesNeedTheirKey();
};

void TestPropertyRegistry::newKeysAreUniqueWhilePresent()
{
    TPropertyRegistry* registry = TPropertyRegistry::Instance();
    QSet<QString> keys;
    for (int i = 0; i < 2000; ++i) {
        const QString key = registry->NewKey();
        QVERIFY(key.size() >= 4 && key.size() <= 32);
        QVERIFY(!key.contains(QLatin1Char('-')) && !key.contains(QLatin1Char('{')));
        QVERIFY2(!keys.contains(key), qPrintable(key));
        keys.insert(key);
        // A reserved key cannot be added again.
        QVERIFY(!registry->AddKey(key));
    }
    for (const QString& key : qAsConst(keys))
        QVERIFY(registry->RemoveKey(key));
}

void TestPropertyRegistry::propertiesNeedTheirKey()
{
    TPropertyRegistry* registry = TPropertyRegistry::Instance();
    const QString path = QStringLiteral("/goods/a.zav");
    QVERIFY(!registry->SetProperty(path, QStringLiteral("goodsId"), 7));
    QVERIFY(!registry->GetProperty(path, QStringLiteral("goodsId")).isValid());
    QVERIFY(registry->AddKey(path));
    QVERIFY(registry->SetProperty(path, QStringLiteral("goodsId"), QStringLiteral("g1")));
    QCOMPARE(registry->GetProperty(path, QStringLiteral("goodsId")).toString(), QStringLiteral("g1"));
    QVERIFY(!registry->GetProperty(path, QStringLiteral("other")).isValid());
    QVERIFY(registry->RemoveKey(path));
    QVERIFY(!registry->RemoveKey(path));
    QVERIFY(!registry->GetProperty(path, QStringLiteral("goodsId")).isValid());
}

QTEST_APPLESS_MAIN(TestPropertyRegistry)
#include "TestPropertyRegistry.moc"
