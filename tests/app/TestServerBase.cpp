#include "app/TServerBase.h"

#include <QtTest>

class TestServerBase : public QObject
{
    Q_OBJECT
private slots:
    void contains_data();
    void contains();
};

void TestServerBase::contains_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("expected");
    const QString base = QStringLiteral("http://api.example.com:8080/own");
    QTest::newRow("below the base") << base << "http://api.example.com:8080/own/pgsm/v1/goods/get?id=1" << true;
    QTest::newRow("the base itself") << base << "http://api.example.com:8080/own" << true;
    QTest::newRow("base with query") << base << "http://api.example.com:8080/own?a=b" << true;
    QTest::newRow("longer first segment") << base << "http://api.example.com:8080/owner/x" << false;
    QTest::newRow("shorter path") << base << "http://api.example.com:8080/ow" << false;
    QTest::newRow("dot segments leave the base") << base << "http://api.example.com:8080/own/../admin" << false;
    QTest::newRow("dot segment inside") << base << "http://api.example.com:8080/own/./x" << false;
    QTest::newRow("dot segments behind a double slash") << base << "http://api.example.com:8080/own//../x" << false;
    QTest::newRow("encoded dot segments") << base << "http://api.example.com:8080/own/%2e%2E/x" << false;
    QTest::newRow("encoded slash") << base << "http://api.example.com:8080/own/..%2Fevil" << false;
    QTest::newRow("encoded slash, lower case") << base << "http://api.example.com:8080/own/a%2fb" << false;
    QTest::newRow("encoded backslash") << base << "http://api.example.com:8080/own/..%5Cevil" << false;
    QTest::newRow("double slash inside") << base << "http://api.example.com:8080/own//x" << true;
    QTest::newRow("encoded letter") << base << "http://api.example.com:8080/%6Fwn/x" << true;
    QTest::newRow("user info in the URL") << base << "http://u:p@api.example.com:8080/own/x" << false;
    QTest::newRow("user info in the base") << "http://u:p@api.example.com:8080/own"
                                           << "http://api.example.com:8080/own/x" << false;
    QTest::newRow("dot segment in the base") << "http://api.example.com:8080/own/../x"
                                             << "http://api.example.com:8080/x/y" << false;
    QTest::newRow("other port") << base << "http://api.example.com:8081/own/x" << false;
    QTest::newRow("other scheme") << base << "https://api.example.com:8080/own/x" << false;
    QTest::newRow("host case") << base << "http://API.Example.com:8080/own/x" << true;
    QTest::newRow("look-alike host suffix") << base << "http://api.example.com.evil.net:8080/own/x" << false;
    QTest::newRow("look-alike host prefix") << base << "http://evilapi.example.com:8080/own/x" << false;
    QTest::newRow("user info names another host") << base << "http://api.example.com:8080@evil.net/own/x" << false;
    QTest::newRow("prefix of the URL text only") << "http://api.example.com:8080/own"
                                                 << "http://api.example.com:8080/ownx" << false;
    QTest::newRow("default port written") << "http://api.example.com/own"
                                          << "http://api.example.com:80/own/x" << true;
    QTest::newRow("default https port") << "https://api.example.com:443"
                                        << "https://api.example.com/x" << true;
    QTest::newRow("base with trailing slash") << "http://h.example/own/"
                                              << "http://h.example/own/x" << true;
    QTest::newRow("root base") << "http://h.example"
                               << "http://h.example/x" << true;
    QTest::newRow("empty base") << QString() << "http://h.example/x" << false;
    QTest::newRow("blank base") << "  "
                                << "http://h.example/x" << false;
    QTest::newRow("base without host") << "/own"
                                       << "/own/x" << false;
    QTest::newRow("relative URL") << base << "/own/x" << false;
}

void TestServerBase::contains()
{
    QFETCH(QString, base);
    QFETCH(QString, url);
    QFETCH(bool, expected);
    QCOMPARE(TServerBase::Contains(base, QUrl(url, QUrl::TolerantMode)), expected);
}

QTEST_APPLESS_MAIN(TestServerBase)
#include "TestServerBase.moc"
