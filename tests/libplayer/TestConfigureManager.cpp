// libplayer's folder in the application-data folder, and the end of its process-wide objects.
#include "libplayer/TCallbackMsgManage.h"
#include "libplayer/TConfigureManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

using libplayer::TConfigureManager;

// The manager is one process-wide instance, so a change made in one test carries over to the next.
// Qt Test runs the slots in the order declared, which puts the test that destroys the instance
// last.
class TestConfigureManager : public QObject
{
    Q_OBJECT
private slots:
    void appDataFolder_data();
    void appDataFolder();
    void optionStartsTrue();
    void removeTempPathKeepsTheFolder();
    void processObjectsEndWithTheApplication();
};

// Each row names the variable to set and says whether its folder or the platform's data folder
// must win. An APPDATA that is set but empty has to count as unset.
void TestConfigureManager::appDataFolder_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("useAppData");
    QTest::newRow("APPDATA set") << QStringLiteral("APPDATA") << true;
    QTest::newRow("only APPDATA_X set") << QStringLiteral("APPDATA_X") << false;
    QTest::newRow("APPDATA empty") << QStringLiteral("APPDATA") << false;
    QTest::newRow("unset") << QString() << false;
}

void TestConfigureManager::appDataFolder()
{
    QFETCH(QString, variable);
    QFETCH(bool, useAppData);
    QTemporaryDir appData;
    QTemporaryDir dataHome;
    QVERIFY(appData.isValid() && dataHome.isValid());
    // A value inherited from the environment, or left behind by a row that failed early, would
    // otherwise decide the result.
    qunsetenv("APPDATA");
    qunsetenv("APPDATA_X");
    // On Unix, Qt takes the user's data folder from this variable, so the fallback lands in a
    // temporary folder and not in the home folder.
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    const bool empty = QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("APPDATA empty");
    if (!variable.isEmpty())
        qputenv(variable.toLatin1().constData(), empty ? QByteArray() : appData.path().toUtf8());

    // The expected folder changes from row to row while the instance stays the same, so an answer
    // kept from the first row would fail the later ones.
    const QString expected = (useAppData ? appData.path() : dataHome.path()) + QStringLiteral("/ZAV-MediaPlayer");
    TConfigureManager* config = TConfigureManager::Instance();
    QCOMPARE(config->GetAppName(), QStringLiteral("ZAV-MediaPlayer"));
    QCOMPARE(config->GetCachePath(), expected + QStringLiteral("/caches"));
    QCOMPARE(config->GetDownloadPath(), expected + QStringLiteral("/downloads"));
    QCOMPARE(config->GetAppDataPath(), expected);
    // Asking for the paths leaves the base folder on disk, while the two subfolders are named but
    // not created.
    QVERIFY(QDir(expected).exists());
    QVERIFY(!QDir(expected + QStringLiteral("/caches")).exists());
    QVERIFY(!QDir(expected + QStringLiteral("/downloads")).exists());
    if (!useAppData)
        QVERIFY(QDir(appData.path()).isEmpty());
    qunsetenv("APPDATA");
    qunsetenv("APPDATA_X");
}

void TestConfigureManager::optionStartsTrue()
{
    TConfigureManager* config = TConfigureManager::Instance();
    QVERIFY(config->GetOption());
    config->SetOption(false);
    QVERIFY(!config->GetOption());
    // Put back, because the instance is shared with the other tests.
    config->SetOption(true);
}

void TestConfigureManager::removeTempPathKeepsTheFolder()
{
    QVERIFY(QDir(QDir::tempPath()).exists());
    QVERIFY(!TConfigureManager::Instance()->RemoveTempPath());
    QVERIFY(QDir(QDir::tempPath()).exists());
}

void TestConfigureManager::processObjectsEndWithTheApplication()
{
    int argc = 1;
    char name[] = "TestConfigureManager";
    char* argv[] = {name, nullptr};
    // A QPointer turns null when its object is destroyed, which is how the end of both instances
    // is seen after the scope below.
    QPointer<QObject> table;
    QPointer<QObject> config;
    {
        // This needs a main without an application object, since a process may hold one
        // QCoreApplication at a time. It keeps references to argc and argv, so both are declared
        // outside the scope.
        QCoreApplication app(argc, argv);
        table = libplayer::TCallbackMsgManage::Instance();
        config = TConfigureManager::Instance();
        QVERIFY(table && config);
    }
    QVERIFY(table.isNull());
    QVERIFY(config.isNull());
    // Used again, they are made again.
    QVERIFY(TConfigureManager::Instance()->GetOption());
}

QTEST_APPLESS_MAIN(TestConfigureManager)
#include "TestConfigureManager.moc"
