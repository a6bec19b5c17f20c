/*
 * Checks how the library reads, creates and stores its values in the group "Common", both through
 * the public readers and in the settings file itself. The tests share that file and run in
 * declaration order. The first needs a process in which the library has not been started and no
 * settings folder exists; the second lets other processes create the identifier before this one
 * starts the library. Later tests start the library again without a Release and first set or clear
 * the value they depend on.
 */
#include "libcoretools/TZAVCommonSettings.h"
#include "libcoretools/TZAVRegedit.h"
#include "libcoretools/TZAVRegeditImpl.h"
#include "libcoretools/TZAVServerDefaults.h"
#include "libcoretools/TZAVSupport.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

// The library's values in the settings group "Common".
class TestZAVCommonSettings : public QObject
{
    Q_OBJECT

private slots:
    void withoutSettings();
    void clientUuidAcrossProcesses();
    void clientUuidStaysTheSame();
    void clientUuidRace();
    void defaultWrittenBackOnce();
    void storedAddressUsedAsIs();
    void compose_data();
    void compose();
    void debugSwitch_data();
    void debugSwitch();
    void prefixDoesNotRedirect();

private:
    static QString ConfText();
    static QString RunProbe();
};

namespace {
// The identifier is 32 lowercase hexadecimal digits; dashes, braces or capitals fail the match.
const QRegularExpression kUuid(QStringLiteral("^[0-9a-f]{32}$"));

void StartLibrary()
{
    TZAVSupport::Create(MainProgramRecord());
}
} // namespace

QString TestZAVCommonSettings::ConfText()
{
    // Reads the file directly, not through the library, so the checks see what has reached the
    // disk. The path follows from the organization and application in the start-up record; a file
    // that cannot be opened gives an empty text.
    QFile file(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1String("/Korvane/Tavelo.conf"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString TestZAVCommonSettings::RunProbe()
{
    QProcess probe;
    // The probe program must lie in the same folder as this test's executable.
    probe.start(QCoreApplication::applicationDirPath() + QLatin1String("/CoreToolsUuidProbe"), QStringList());
    // The wait is up to 20 seconds and also fails if the probe did not start. The process is then
    // ended and waited for before the object goes away, and the empty result fails the caller's
    // pattern check.
    if (!probe.waitForFinished(20000)) {
        probe.kill();
        probe.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

void TestZAVCommonSettings::withoutSettings()
{
    QCOMPARE(TZAVCommonSettings::MonitorServerUrl(), TZAVServerDefaults::MonitorServerUrl());
    const QString first = TZAVCommonSettings::ClientUUID();
    QVERIFY(kUuid.match(first).hasMatch());
    // Without settings there is nowhere to keep an identifier, so two calls in a row give two
    // different ones.
    QVERIFY(TZAVCommonSettings::ClientUUID() != first);
    QVERIFY(!TZAVCommonSettings::Debug());
    // Reading values before the start must not create the settings folder. This holds just as long
    // as no earlier test has written there.
    QVERIFY(!QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QLatin1String("/Korvane")));
}

void TestZAVCommonSettings::clientUuidAcrossProcesses()
{
    const QString first = RunProbe();
    QVERIFY2(kUuid.match(first).hasMatch(), qPrintable(first));
    // The second process must find the identifier that the first one stored, not make its own.
    QCOMPARE(RunProbe(), first);
    QVERIFY(ConfText().contains(QLatin1String("ClientUUID=") + first));
    // The library starts here after both probes have ended, so the identifier it returns was made
    // by another process.
    StartLibrary();
    QCOMPARE(TZAVCommonSettings::ClientUUID(), first);
}

void TestZAVCommonSettings::clientUuidStaysTheSame()
{
    StartLibrary();
    // An empty text counts as no identifier, so the next read has to make one and store it.
    TZAVRegedit::SetValue(QStringLiteral("Common/ClientUUID"), QString());
    const QString made = TZAVCommonSettings::ClientUUID();
    QVERIFY(kUuid.match(made).hasMatch());
    QCOMPARE(TZAVCommonSettings::ClientUUID(), made);
    QVERIFY(ConfText().contains(QLatin1String("ClientUUID=") + made));
}

void TestZAVCommonSettings::clientUuidRace()
{
    StartLibrary();
    TZAVRegedit::SetValue(QStringLiteral("Common/ClientUUID"), QString());
    // All eight places exist before the threads start, so each thread writes its own element and
    // the vector never moves; no lock is needed.
    std::vector<QString> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = TZAVCommonSettings::ClientUUID(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const QString& uuid : seen)
        QCOMPARE(uuid, seen.front());
    // A later call must agree with the threads, which shows that the shared identifier was also
    // kept.
    QCOMPARE(TZAVCommonSettings::ClientUUID(), seen.front());
}

void TestZAVCommonSettings::defaultWrittenBackOnce()
{
    StartLibrary();
    TZAVRegedit::SetValue(QStringLiteral("Common/MonitorServerUrl"), QString());
    // Being static, the counter can be used by a lambda without captures. It outlives the call,
    // hence the reset on the next line.
    static std::atomic<int> made{0};
    made = 0;
    auto makeDefault = [] {
        ++made;
        return QStringLiteral("http://monitor.example:51118");
    };
    TZAVRegeditImpl& impl = TZAVRegeditImpl::Instance();
    const QString key = QStringLiteral("Common/MonitorServerUrl");
    QCOMPARE(impl.TextOrStoreDefault(key, makeDefault), QStringLiteral("http://monitor.example:51118"));
    QVERIFY(ConfText().contains(QLatin1String("MonitorServerUrl=http://monitor.example:51118")));
    // The first call found an empty value, called makeDefault and stored its text. This one finds
    // the stored text, so the counter stays at 1.
    QCOMPARE(impl.TextOrStoreDefault(key, makeDefault), QStringLiteral("http://monitor.example:51118"));
    QCOMPARE(TZAVCommonSettings::MonitorServerUrl(), QStringLiteral("http://monitor.example:51118"));
    QCOMPARE(made.load(), 1);
}

void TestZAVCommonSettings::storedAddressUsedAsIs()
{
    StartLibrary();
    const QList<QPair<QString, QString (*)()>> readers = {
        {QStringLiteral("MonitorServerUrl"), &TZAVCommonSettings::MonitorServerUrl},
        {QStringLiteral("FeedbackServerUrl"), &TZAVCommonSettings::FeedbackServerUrl},
        {QStringLiteral("UpgradeServerUrl"), &TZAVCommonSettings::UpgradeServerUrl},
        {QStringLiteral("CollectServerUrl"), &TZAVCommonSettings::CollectServerUrl}};
    for (const auto& reader : readers) {
        const QString stored = QStringLiteral(" http://%1.example:1 ").arg(reader.first);
        TZAVRegedit::SetValue(QLatin1String("Common/") + reader.first, stored);
        QCOMPARE(reader.second(), stored);
    }
}

void TestZAVCommonSettings::compose_data()
{
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");
    QTest::newRow("no host configured") << QByteArray("http") << "" << 51118 << "";
    QTest::newRow("monitor") << QByteArray("http") << "mon.example" << 51118 << "http://mon.example:51118";
    QTest::newRow("feedback") << QByteArray("https") << "fb.example" << 10010 << "https://fb.example:10010";
}

void TestZAVCommonSettings::compose()
{
    QFETCH(QByteArray, scheme);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, url);
    QCOMPARE(TZAVServerDefaults::Compose(scheme.constData(), host, port), url);
}

void TestZAVCommonSettings::debugSwitch_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("debug");
    QTest::newRow("missing") << QVariant() << false;
    // The switch is stored as text here, so "0" must read as false although it is not empty.
    QTest::newRow("zero") << QVariant(QStringLiteral("0")) << false;
    QTest::newRow("one") << QVariant(QStringLiteral("1")) << true;
    QTest::newRow("true") << QVariant(QStringLiteral("true")) << true;
}

void TestZAVCommonSettings::debugSwitch()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, debug);
    StartLibrary();
    // Settings persist from row to row, so the value of the row before is removed first; "missing"
    // really means no value.
    TZAVRegedit::ClearGroup(QStringLiteral("Common/Debug"));
    if (stored.isValid())
        TZAVRegedit::SetValue(QStringLiteral("Common/Debug"), stored);
    QCOMPARE(TZAVCommonSettings::Debug(), debug);
    // Reading a missing switch must not write the default back, unlike the server address above.
    QVERIFY(!ConfText().contains(QLatin1String("Debug=0")) || stored.isValid());
}

void TestZAVCommonSettings::prefixDoesNotRedirect()
{
    StartLibrary();
    TZAVRegedit::BeginGroup(QStringLiteral("Elsewhere"));
    TZAVCommonSettings::SetSkinStyle(QStringLiteral("blue"));
    QCOMPARE(TZAVCommonSettings::SkinStyle(), QStringLiteral("blue"));
    // The open group is put in front of this name, so it means "Elsewhere/Common/SkinStyle", where
    // nothing may have been written.
    QVERIFY(!TZAVRegedit::GetValue(QStringLiteral("Common/SkinStyle"), QVariant()).isValid());
    TZAVRegedit::EndGroup();
    // With the group closed the same name counts from the top again and finds the value that
    // SetSkinStyle stored.
    QCOMPARE(TZAVRegedit::GetValue(QStringLiteral("Common/SkinStyle"), QVariant()).toString(), QStringLiteral("blue"));
}

QTEST_GUILESS_MAIN(TestZAVCommonSettings)
#include "TestZAVCommonSettings.moc"
