#include "app/TNetworkErrorHelper.h"

#include <QPointer>
#include <QtTest>

class TestNetworkErrorHelper : public QObject
{
    Q_OBJECT
private slots:
    void errorMessage_data();
    void errorMessage();
    void shutdownEndsTheInstance();
};

void TestNetworkErrorHelper::errorMessage_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    const QString download = TNetworkErrorHelper::DownloadCategory();
    const QString login = TNetworkErrorHelper::LoginCategory();
    QCOMPARE(download, QStringLiteral("download"));
    QCOMPARE(login, QStringLiteral("login"));

    const struct {
        const char* category;
        const char* code;
        const char* text;
    } rows[] = {
        {"download", "00000000", "Success"},
        {"download", "DMS-00010001", "Device model does not exist"},
        {"download", "DMS-00020007", "Device does not exist"},
        {"download", "DMS-00030003", "Device brand does not exist"},
        {"download", "RAS-00010009", "Not purchased"},
        {"download", "RDS-00010003", "Invalid device info"},
        {"login", "00000000", "Success"},
        {"login", "01000006", "Account is not activated"},
        {"login", "01000007", "Account is frozen"},
        {"login", "01020201", "Account does not exist"},
        {"login", "01020202", "Incorrect password"},
        {"login", "01020203", "Account is locked"},
        {"login", "01020204", "Account is frozen"},
        {"login", "01020205", "Account is not activated"},
        {"login", "01020209", "Account type mismath"},
        // A code is looked up only in its own category.
        {"login", "DMS-00020007", "System busy[DMS-00020007]"},
        {"download", "01020202", "System busy[01020202]"},
        {"download", "", "System busy"},
        {"login", "dms-00020007", "System busy[dms-00020007]"},
        {"other", "01020202", ""},
        {"Login", "00000000", ""},
        {"", "", ""},
    };
    for (const auto& row : rows) {
        QTest::addRow("%s %s", row.category, row.code)
            << QString::fromLatin1(row.category) << QString::fromLatin1(row.code) << QString::fromLatin1(row.text);
    }
}

void TestNetworkErrorHelper::errorMessage()
{
    QFETCH(QString, category);
    QFETCH(QString, code);
    QFETCH(QString, text);
    QCOMPARE(TNetworkErrorHelper::Instance()->GetErrorMessage(category, code), text);
}

void TestNetworkErrorHelper::shutdownEndsTheInstance()
{
    QPointer<TNetworkErrorHelper> first = TNetworkErrorHelper::Instance();
    TNetworkErrorHelper::Shutdown();
    QVERIFY(first.isNull());
    QCOMPARE(TNetworkErrorHelper::Instance()->GetErrorMessage(TNetworkErrorHelper::DownloadCategory(),
                                                              QStringLiteral("00000000")),
             QStringLiteral("Success"));
    TNetworkErrorHelper::Shutdown();
}

QTEST_APPLESS_MAIN(TestNetworkErrorHelper)
#include "TestNetworkErrorHelper.moc"
