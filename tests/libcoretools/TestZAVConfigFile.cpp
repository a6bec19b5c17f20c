/*
 * Writes, reads and removes values in an INI file through one settings object, and checks the
 * result both through the object and in the file's raw text. Each test function and each data row
 * works on a new file in a shared temporary folder. Where the stored form matters, the object is
 * destroyed first, because its end guarantees that pending changes are written. The last two tests
 * cover the object's lifetime beside its parent and its use by several threads.
 */
#include "libcoretools/TZAVConfigFile.h"

#include <QTemporaryDir>
#include <QtTest>
#include <thread>
#include <vector>

// A client's own settings file, by group and key, shared by threads.
class TestZAVConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void missingKeyIsInvalid();
    void iniLayoutAfterDestruction();
    void removals();
    void emptyGroupMeansWholeFile();
    void parentDestroyedFirst();
    void threadsShareOneObject();

private:
    QString FileText() const;

    QTemporaryDir m_dir;
    QString m_file;
    int m_round = 0;
};

void TestZAVConfigFile::init()
{
    // Qt Test calls init before each test function and each data row, so the names run
    // config1.ini, config2.ini and so on, and no test sees another's keys.
    m_file = m_dir.filePath(QStringLiteral("config%1.ini").arg(++m_round));
}

QString TestZAVConfigFile::FileText() const
{
    // A file that does not exist yet gives an empty text, which then fails the caller's check.
    QFile file(m_file);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestZAVConfigFile::roundTrip_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("integer in a group") << "net"
                                        << "port" << QVariant(8080);
    QTest::newRow("top level") << ""
                               << "name" << QVariant(QStringLiteral("top"));
    // The slash makes a group within a group, and the letter outside ASCII checks that the
    // encoding survives the file.
    QTest::newRow("nested group") << "a/b"
                                  << "deep" << QVariant(QStringLiteral("value ü"));
}

void TestZAVConfigFile::roundTrip()
{
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    {
        // The inner block ends this object's life before the file is opened again, so the second
        // read comes from the file.
        TZAVConfigFile config(m_file, QSettings::IniFormat, nullptr);
        config.SetConfigValue(group, key, value);
        QCOMPARE(config.GetConfigValue(group, key), value);
    }
    TZAVConfigFile reopened(m_file, QSettings::IniFormat, nullptr);
    // An INI file holds text, so the integer 8080 may come back as "8080"; the texts are compared,
    // while the check above also compares the type.
    QCOMPARE(reopened.GetConfigValue(group, key).toString(), value.toString());
}

void TestZAVConfigFile::missingKeyIsInvalid()
{
    TZAVConfigFile config(m_file, QSettings::IniFormat, nullptr);
    // An invalid value, not an empty one, is how a caller tells that a key is missing.
    QVERIFY(!config.GetConfigValue(QStringLiteral("net"), QStringLiteral("none")).isValid());
}

void TestZAVConfigFile::iniLayoutAfterDestruction()
{
    {
        TZAVConfigFile config(m_file, QSettings::IniFormat, nullptr);
        config.SetConfigValue(QStringLiteral("net"), QStringLiteral("port"), 8080);
    }
    // The group becomes the section header and the key stands below it without the group's name.
    QVERIFY2(FileText().contains(QLatin1String("[net]\nport=8080")), qPrintable(FileText()));
}

void TestZAVConfigFile::removals()
{
    TZAVConfigFile config(m_file, QSettings::IniFormat, nullptr);
    const QString g = QStringLiteral("g");
    config.SetConfigValue(g, QStringLiteral("a"), 1);
    config.SetConfigValue(g, QStringLiteral("b"), 2);
    config.SetConfigValue(QStringLiteral("other"), QStringLiteral("c"), 3);

    // Removing a key that does not exist must leave its neighbours alone.
    config.RemoveConfigKey(g, QStringLiteral("none"));
    QCOMPARE(config.GetConfigValue(g, QStringLiteral("a")).toInt(), 1);
    config.RemoveConfigKey(g, QStringLiteral("a"));
    QVERIFY(!config.GetConfigValue(g, QStringLiteral("a")).isValid());
    QCOMPARE(config.GetConfigValue(g, QStringLiteral("b")).toInt(), 2);

    config.RemoveConfigGroupOfKeys(g);
    QVERIFY(!config.GetConfigValue(g, QStringLiteral("b")).isValid());
    // The lock was released: a write straight after does not wait.
    config.SetConfigValue(g, QStringLiteral("a"), 4);
    QCOMPARE(config.GetConfigValue(g, QStringLiteral("a")).toInt(), 4);

    // The key "a" was written again just above, so this removal has something to remove; the group
    // "other" must survive both ways of clearing "g".
    config.RemoveConfigGroup(g);
    QVERIFY(!config.GetConfigValue(g, QStringLiteral("a")).isValid());
    QCOMPARE(config.GetConfigValue(QStringLiteral("other"), QStringLiteral("c")).toInt(), 3);
}

void TestZAVConfigFile::emptyGroupMeansWholeFile()
{
    TZAVConfigFile config(m_file, QSettings::IniFormat, nullptr);
    config.SetConfigValue(QString(), QStringLiteral("top"), 1);
    config.SetConfigValue(QStringLiteral("g"), QStringLiteral("k"), 2);
    // With an empty group name the removal covers the top-level key and the keys in groups alike.
    config.RemoveConfigGroupOfKeys(QString());
    QVERIFY(!config.GetConfigValue(QString(), QStringLiteral("top")).isValid());
    QVERIFY(!config.GetConfigValue(QStringLiteral("g"), QStringLiteral("k")).isValid());
}

void TestZAVConfigFile::parentDestroyedFirst()
{
    auto* parent = new QObject;
    // The parent must not take the object with it: the object is still read after the parent is
    // gone, and is deleted by hand.
    auto* config = new TZAVConfigFile(m_file, QSettings::IniFormat, parent);
    config->SetConfigValue(QStringLiteral("net"), QStringLiteral("port"), 8080);
    delete parent;
    QCOMPARE(config->GetConfigValue(QStringLiteral("net"), QStringLiteral("port")).toInt(), 8080);
    delete config;
    QVERIFY(FileText().contains(QLatin1String("port=8080")));
}

void TestZAVConfigFile::threadsShareOneObject()
{
    TZAVConfigFile config(m_file, QSettings::IniFormat, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop changes it. Each thread has its own group,
        // so the threads compete for the object and not for the same keys.
        threads.emplace_back([&config, t] {
            const QString group = QStringLiteral("t%1").arg(t);
            for (int i = 0; i < 200; ++i) {
                config.SetConfigValue(group, QString::number(i), i);
                // Key i / 2 has been written by this thread already: at i = 9 it reads key 4.
                config.GetConfigValue(group, QString::number(i / 2));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        QCOMPARE(config.GetConfigValue(QStringLiteral("t%1").arg(t), QStringLiteral("199")).toInt(), 199);
}

QTEST_GUILESS_MAIN(TestZAVConfigFile)
#include "TestZAVConfigFile.moc"
