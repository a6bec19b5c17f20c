#include "app/TCommonApp.h"
#include "app/TUpdateInstaller.h"
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVSupport.h"
#include "libcoretools/TZAVVersion.h"
#include "libcoretools/TZAVVersionDevice.h"
#include "libcoretools/TZAVVersionImpl.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"
#include "tests/support/CoreToolsFakeServices.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {
// Text that does not parse gives an empty object with no error, because fromJson then returns a
// null document. A typo in a test's literal shows up only as values missing from the served reply.
QJsonObject Json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Gives 32 lowercase hex digits without separators, the form endToEnd also expects back from
// GetDownloadMd5.
QString Md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

const char kCheckPath[] = "/upgrade/versionserver/openapi/v1/version/checkLatestVersion";
const char kProgram[] = "Tavelo_client_win";
} // namespace

// The program and firmware update checks against the stand-in's version service, their
// downloads into the version folder, and the installer's start.
class TestZAVVersion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void checkResults_data();
    void checkResults();
    void unreachableServices_data();
    void unreachableServices();
    void nestedCheckIsBusy();
    void versionComparison_data();
    void versionComparison();
    void strippedVersionIsKept();
    void updatePolicy_data();
    void updatePolicy();
    void refusedDownloads_data();
    void refusedDownloads();
    void firmwareQuery();
    void firmwareCheck();
    void endToEnd();
    void install();
    void resumeAfterKill_data();
    void resumeAfterKill();
    void hashedDownloadLeavesNothingAtExit();

private:
    QJsonObject Record(const QJsonObject& data) const;
    void Serve(const QString& systemName, const QJsonObject& reply);
    QString FileUrl(const QString& name) const
    {
        return m_fakes.BaseUrl(QStringLiteral("files")) + QLatin1Char('/') + name;
    }
    QJsonObject Release(const QString& name, const QByteArray& content, const QString& md5) const;
    EZAVDownloadStatus WaitForEnd(QSignalSpy& spy);
    QString WriteLauncher();

    TFakeServices m_fakes;
    // Product replies that Serve sends along on each call; empty except while firmwareQuery
    // publishes its own.
    QJsonObject m_products;
};

void TestZAVVersion::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the enum must be a registered meta type
    // before a spy can record it and value<EZAVDownloadStatus>() can read it back.
    qRegisterMetaType<EZAVDownloadStatus>("EZAVDownloadStatus");
    // The delays used by the tests depend on this limit: the 5000 ms reply in checkResults exceeds
    // 1500 ms, while the 300 ms replies in the nested checks stay well under it. Child processes
    // such as the download probe inherit both variables.
    qputenv("TAVELO_TEST_VERSION_TIMEOUT_MS", "1500");
    qputenv("TAVELO_TEST_DOWNLOAD_IDLE_MS", "3000");
    QVERIFY(m_fakes.Start(TFakeServices::TOptions()));
    TZAVSupport::Create(MainProgramRecord());
    PointCommonAddressesAt(m_fakes);
}

void TestZAVVersion::init()
{
    QVERIFY(m_fakes.Reset());
    PointCommonAddressesAt(m_fakes);
    // Removing the whole folder also drops partial downloads and their .resume files, which could
    // otherwise turn a fresh download into a resumed one. It is made again at once because the
    // tests and the probe write into it.
    QDir(TZAVDir::GetDirVersion()).removeRecursively();
    QDir().mkpath(TZAVDir::GetDirVersion());
}

// Wraps data in the success envelope. The checks treat "00000000" as success; other codes, such as
// "10000001" and "1" in the tests, are expected to end in ReturnCodeError.
QJsonObject TestZAVVersion::Record(const QJsonObject& data) const
{
    return QJsonObject{{QStringLiteral("returnCode"), QStringLiteral("00000000")},
                       {QStringLiteral("returnMsg"), QStringLiteral("ok")},
                       {QStringLiteral("data"), data}};
}

// Publishes a reply for one systemName only, so a check for another name finds no entry;
// nestedCheckIsBusy uses that to get ReturnCodeError for pen_fw. A failing QVERIFY returns from
// this helper alone: the test is marked failed, but its body runs on.
void TestZAVVersion::Serve(const QString& systemName, const QJsonObject& reply)
{
    QVERIFY(m_fakes.SetVersions(QJsonObject{{QStringLiteral("check"), QJsonObject{{systemName, reply}}},
                                            {QStringLiteral("products"), m_products}}));
}

QJsonObject TestZAVVersion::Release(const QString& name, const QByteArray& content, const QString& md5) const
{
    Q_UNUSED(content)
    QJsonObject data = Json(R"({"versionNum": "3.2.0.1", "updatePolicy": "0", "svnVersion": 7})");
    data.insert(QStringLiteral("fileName"), name);
    data.insert(QStringLiteral("filePath"), FileUrl(name));
    data.insert(QStringLiteral("fileMd5"), md5);
    return Record(data);
}

// Ends at the first signal or after 30 s. The isEmpty test comes first because wait() looks for a
// new signal and would block if the only one had already been recorded. Running stands for no
// signal at all, so a comparison with Finished fails instead of reading from an empty list.
EZAVDownloadStatus TestZAVVersion::WaitForEnd(QSignalSpy& spy)
{
    if (spy.isEmpty())
        spy.wait(30000);
    return spy.isEmpty() ? EZAVDownloadStatus::Running : spy.last().at(0).value<EZAVDownloadStatus>();
}

// Each row gives a rule for the server, a reply to publish, or both. PATH in a rule is a
// placeholder that checkResults fills in.
void TestZAVVersion::checkResults_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<EZAVVersionStatus>("expected");
    const QJsonObject none;
    QTest::newRow("array") << QByteArray(R"({"path": "PATH", "body": [1, 2]})") << none << EZAVVersionStatus::DataError;
    QTest::newRow("not JSON") << QByteArray(R"({"path": "PATH", "mode": "nonjson"})") << none
                              << EZAVVersionStatus::DataError;
    // The data holds version "9", yet checkResults expects no new version and an empty version
    // number: data that comes with a failing returnCode must not be taken over.
    QTest::newRow("other returnCode") << QByteArray()
                                      << Json(R"({"returnCode": "10000001", "data": {"versionNum": "9"}})")
                                      << EZAVVersionStatus::ReturnCodeError;
    // A success code without data is a valid answer that offers no update, not a data error.
    QTest::newRow("no data") << QByteArray() << Json(R"({"returnCode": "00000000"})") << EZAVVersionStatus::Success;
    // 16777217 is 16 * 1024 * 1024 + 1, one byte past 16 MiB. An oversized body counts as a
    // network error, unlike a body of the wrong shape.
    QTest::newRow("past the reply cap") << QByteArray(R"({"path": "PATH", "bodySize": 16777217})") << none
                                        << EZAVVersionStatus::NetworkError;
    QTest::newRow("held reply") << QByteArray(R"({"path": "PATH", "delayMs": 5000})")
                                << Json(R"({"returnCode": "00000000"})") << EZAVVersionStatus::NetworkError;
}

void TestZAVVersion::checkResults()
{
    QFETCH(QByteArray, rule);
    QFETCH(QJsonObject, reply);
    QFETCH(EZAVVersionStatus, expected);
    Serve(QLatin1String(kProgram), reply);
    // The replacement is case-sensitive, so it fills in the "PATH" value and leaves the "path" key
    // alone.
    if (!rule.isEmpty())
        QVERIFY(m_fakes.AddRule(rule.replace("PATH", kCheckPath)));
    TZAVVersion& version = TZAVVersion::Instance();
    QCOMPARE(version.Check(), expected);
    // These hold for every row, whatever the status. With no policy received the update counts as
    // forced, in line with updatePolicy, where "0" is the one value that gives false.
    QVERIFY(!version.IsHasNewVersion());
    QCOMPARE(version.IsForceUpgrde(), true);
    QVERIFY(version.GetVersionNum().isEmpty());
    const QJsonArray requests = m_fakes.Requests(QLatin1String(kCheckPath));
    // Exactly one request: neither an error nor a timeout may make Check try again.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0)
                 .toObject()
                 .value(QLatin1String("checks"))
                 .toObject()
                 .value(QLatin1String("systemName"))
                 .toString(),
             QLatin1String(kProgram));
}

void TestZAVVersion::unreachableServices_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("refused port") << false;
    QTest::newRow("self-signed https") << true;
}

void TestZAVVersion::unreachableServices()
{
    QFETCH(bool, tls);
    // Declared outside the if so that the TLS server is still running when Check and Query
    // connect. In the refused-port row it is not started, and the address names a free port
    // instead.
    TFakeServices secure;
    QString address = QStringLiteral("http://127.0.0.1:%1").arg(TFakeServices::FreePort());
    if (tls) {
        TFakeServices::TOptions options;
        options.tls = true;
        QVERIFY(secure.Start(options));
        address = secure.BaseUrl(QStringLiteral("upgrade"));
    }
    // This replaces the address set by init and stays in the settings when the test ends; init
    // points the addresses at m_fakes again before the next row.
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    TZAVRegedit::SetValue(QStringLiteral("UpgradeServerUrl"), address);
    TZAVRegedit::EndGroup();
    QCOMPARE(TZAVVersion::Instance().Check(), EZAVVersionStatus::NetworkError);
    TZAVVersionDevice device;
    // The preset entry shows that a failed Query neither clears the caller's list nor appends to
    // it.
    QList<QString> names{QStringLiteral("kept")};
    QCOMPARE(device.Query(QStringLiteral("pen"), names), EZAVVersionStatus::NetworkError);
    QCOMPARE(names, QList<QString>{QStringLiteral("kept")});
}

// Check blocks its caller but keeps processing events while it waits, so a timer can start a
// second check inside the first. The server holds the first reply for 300 ms and the timer fires
// at 50 ms, well within that wait. The nested program check must be turned away as Busy while the
// outer one still completes.
void TestZAVVersion::nestedCheckIsBusy()
{
    Serve(QLatin1String(kProgram), Record(Json(R"({"versionNum": "3.5"})")));
    QVERIFY(m_fakes.AddRule(QByteArray(R"({"path": "PATH", "delayMs": 300, "times": 1})").replace("PATH", kCheckPath)));
    // Both start values differ from the expected results, so the comparisons fail if the lambda
    // never runs.
    EZAVVersionStatus nested = EZAVVersionStatus::Success;
    EZAVVersionStatus firmware = EZAVVersionStatus::Busy;
    TZAVVersionDevice device;
    // The lambda captures locals by reference, so it has to run before this function returns; the
    // held reply ensures that.
    QTimer::singleShot(50, this, [&] {
        nested = TZAVVersion::Instance().Check();
        // Another kind of request may run inside the wait.
        firmware = device.Check(QStringLiteral("pen_fw"), QStringLiteral("0.0.0.1"));
    });
    QCOMPARE(TZAVVersion::Instance().Check(), EZAVVersionStatus::Success);
    QCOMPARE(nested, EZAVVersionStatus::Busy);
    QCOMPARE(firmware, EZAVVersionStatus::ReturnCodeError);
    QVERIFY(TZAVVersion::Instance().IsHasNewVersion());
}

// Parts are compared as numbers from the left: 3.2 beats 3.1.0.1941 because 2 > 1 decides at the
// second part, and 3.01 is no newer than 3.1.
void TestZAVVersion::versionComparison_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("newer");
    QTest::newRow("build") << "3.1.0.2000"
                           << "3.1.0.1941" << true;
    QTest::newRow("minor") << "3.2"
                           << "3.1.0.1941" << true;
    QTest::newRow("shorter") << "3.1.0"
                             << "3.1.0.1941" << false;
    // When the shared parts are equal, the extra ones decide: five parts beat four here, while the
    // three parts of the row above do not beat four.
    QTest::newRow("longer") << "3.1.0.1941.1"
                            << "3.1.0.1941" << true;
    QTest::newRow("letter") << "V3.1.0.1941"
                            << "3.1.0.1941" << false;
    QTest::newRow("leading zero") << "3.01"
                                  << "3.1" << false;
    // The empty part does not count as zero. If it did, both sides would be 3.0.1 and the result
    // would be false.
    QTest::newRow("empty part") << "3..1"
                                << "3.0.1" << true;
    QTest::newRow("empty server") << ""
                                  << "3.1" << false;
    QTest::newRow("empty local") << "0"
                                 << "" << true;
    QTest::newRow("beta") << "V3.2 beta"
                          << "3.1.0.1941" << true;
    // 99999999999 is beyond a signed 32-bit integer, whose limit is 2147483647. Such a part must
    // not win over 1.
    QTest::newRow("huge part") << "3.99999999999"
                               << "3.1" << false;
}

void TestZAVVersion::versionComparison()
{
    QFETCH(QString, server);
    QFETCH(QString, local);
    QFETCH(bool, newer);
    QCOMPARE(TZAVVersionImpl::IsNewer(server, local), newer);
}

// The getter returns the cleaned number, so "V3.2 beta" comes back as "3.2", while the description
// is passed on as sent.
void TestZAVVersion::strippedVersionIsKept()
{
    Serve(QLatin1String(kProgram), Record(Json(R"({"versionNum": "V3.2 beta", "changeContent": "fixes"})")));
    TZAVVersion& version = TZAVVersion::Instance();
    QCOMPARE(version.Check(), EZAVVersionStatus::Success);
    QVERIFY(version.IsHasNewVersion());
    QCOMPARE(version.GetVersionNum(), QStringLiteral("3.2"));
    QCOMPARE(version.GetVersionDesc(), QStringLiteral("fixes"));
    QCOMPARE(version.GetServerAddress(), m_fakes.BaseUrl(QStringLiteral("upgrade")));
}

// The policy is matched as text: "0" makes the update optional, but "00" does not, although it has
// the same numeric value. An empty policy is forced too.
void TestZAVVersion::updatePolicy_data()
{
    QTest::addColumn<QString>("policy");
    QTest::addColumn<bool>("forced");
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("00") << "00" << true;
    QTest::newRow("empty") << "" << true;
}

void TestZAVVersion::updatePolicy()
{
    QFETCH(QString, policy);
    QFETCH(bool, forced);
    Serve(QLatin1String(kProgram), Record(QJsonObject{{QStringLiteral("updatePolicy"), policy}}));
    QCOMPARE(TZAVVersion::Instance().Check(), EZAVVersionStatus::Success);
    QCOMPARE(TZAVVersion::Instance().IsForceUpgrde(), forced);
}

// Each row names one field of the reply and the unacceptable value to put in it: an MD5 that is
// not one, a file name that is not a plain name, or a URL that is not a web address.
void TestZAVVersion::refusedDownloads_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("MD5 empty") << "fileMd5"
                               << "";
    QTest::newRow("MD5 xyz") << "fileMd5"
                             << "xyz";
    QTest::newRow("name ../x") << "fileName"
                               << "../x";
    QTest::newRow("name a/b") << "fileName"
                              << "a/b";
    QTest::newRow("name with newline") << "fileName"
                                       << "a\nb";
    QTest::newRow("file URL") << "filePath"
                              << "file:///etc/passwd";
}

void TestZAVVersion::refusedDownloads()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    const QByteArray content = TFakeServices::FileContent(5000, 1);
    QVERIFY(m_fakes.AddFile(Json(R"({"name": "x", "size": 5000, "seed": 1})")));
    // Starts from a complete release for a file the server really has and spoils a single field,
    // so the refusal can only come from that field.
    QJsonObject reply = Release(QStringLiteral("x"), content, Md5(content));
    QJsonObject data = reply.value(QLatin1String("data")).toObject();
    data.insert(field, value);
    reply.insert(QStringLiteral("data"), data);
    Serve(QLatin1String(kProgram), reply);
    TZAVVersion& version = TZAVVersion::Instance();
    QSignalSpy states(&version, &TZAVVersion::SigStateChanged);
    // Check accepts the reply; the file's details are judged only when Download is called.
    QCOMPARE(version.Check(), EZAVVersionStatus::Success);
    QCOMPARE(version.Download(), EZAVVersionStatus::DownloadUnavailable);
    QVERIFY(states.isEmpty()); // queued: a caller connects after Download returns
    QVERIFY(states.wait(2000));
    // Leaves time for a second signal, so that the size check below proves there was exactly one.
    QTest::qWait(100);
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.at(0).at(0).value<EZAVDownloadStatus>(), EZAVDownloadStatus::Failed);
    QVERIFY(QDir(TZAVDir::GetDirVersion()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QVERIFY(!QFile::exists(TZAVDir::GetDirApp() + QStringLiteral("x")));
    // The refusal comes before any network traffic, so the server has seen no request for the
    // file.
    QCOMPARE(m_fakes.Requests(QStringLiteral("/files/x")).size(), 0);
}

void TestZAVVersion::firmwareQuery()
{
    m_products = Json(R"({
        "pen/2": {"returnCode": "00000000", "data": {"systemNames": ["a", 5, "pen_fw"]}},
        "empty": {"returnCode": "00000000", "data": {"systemNames": []}},
        "other": {"returnCode": "1"}})");
    // Serve copies m_products into what it publishes, so the member must be filled before this
    // call and can be emptied right after it.
    Serve(QLatin1String(kProgram), Record(QJsonObject()));
    m_products = QJsonObject();
    TZAVVersionDevice device;
    QList<QString> names{QStringLiteral("kept")};
    // An empty list of names is an error, not a success with nothing in it, and the caller's list
    // stays as it was.
    QCOMPARE(device.Query(QStringLiteral("empty"), names), EZAVVersionStatus::DataError);
    QCOMPARE(device.Query(QStringLiteral("other"), names), EZAVVersionStatus::ReturnCodeError);
    QCOMPARE(names, QList<QString>{QStringLiteral("kept")});
    QCOMPARE(device.Query(QStringLiteral("pen/2"), names), EZAVVersionStatus::Success);
    // Success replaces the old contents. The number 5 is not a string and becomes an empty
    // QString, which keeps the later names at their positions.
    QCOMPARE(names, (QList<QString>{QStringLiteral("a"), QString(), QStringLiteral("pen_fw")}));
    const QJsonObject checks = m_fakes.Requests().last().toObject().value(QLatin1String("checks")).toObject();
    QCOMPARE(checks.value(QLatin1String("product")).toString(), QStringLiteral("pen/2"));
    // The slash in "pen/2" must travel encoded: the server sees one path segment, not two.
    QCOMPARE(checks.value(QLatin1String("segments")).toInt(), 1);
}

void TestZAVVersion::firmwareCheck()
{
    // Holds characters with a meaning in URLs, plus a space and a non-ASCII letter. The server
    // must get the name back unchanged, which fails if any of them is sent unencoded or encoded
    // twice.
    const QString system = QStringLiteral("pen a&b=c+d/é_fw");
    Serve(system, Record(Json(R"({"versionNum": "0.0.0.20"})")));
    TZAVVersionDevice device;
    TZAVVersionDevice other;
    EZAVVersionStatus nested = EZAVVersionStatus::Success;
    QVERIFY(m_fakes.AddRule(QByteArray(R"({"path": "PATH", "delayMs": 300, "times": 1})").replace("PATH", kCheckPath)));
    // The nested call uses a different object and is still Busy, so the limit applies to firmware
    // checks as a whole and not to each object.
    QTimer::singleShot(50, this, [&] { nested = other.Check(system, QStringLiteral("0.0.0.1")); });
    QCOMPARE(device.Check(system, QStringLiteral("0.0.0.18")), EZAVVersionStatus::Success);
    QCOMPARE(nested, EZAVVersionStatus::Busy);
    QVERIFY(device.IsHasNewVersion());
    QVERIFY(!other.IsHasNewVersion());
    const QJsonObject checks =
        m_fakes.Requests(QLatin1String(kCheckPath)).last().toObject().value(QLatin1String("checks")).toObject();
    QCOMPARE(checks.value(QLatin1String("systemName")).toString(), system);
    Serve(system, Record(Json(R"({"versionNum": "0.0.0.18"})")));
    QCOMPARE(device.Check(system, QStringLiteral("0.0.0.18")), EZAVVersionStatus::Success);
    QVERIFY(!device.IsHasNewVersion());
}

QString TestZAVVersion::WriteLauncher()
{
    const QString script = TZAVDir::GetDirData() + QStringLiteral("launcher.sh");
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A leftover from an earlier run would make a test believe that the launcher had already been
    // started.
    QFile::remove(script + QStringLiteral(".args"));
    return script;
}

void TestZAVVersion::endToEnd()
{
    const QByteArray content = TFakeServices::FileContent(300000, 4);
    QVERIFY(m_fakes.AddFile(Json(R"({"name": "Tavelo_setup.exe", "size": 300000, "seed": 4})")));
    // A dash after the 16th of the 32 digits must be tolerated; GetDownloadMd5 below has to return
    // the plain form.
    QString dashed = Md5(content);
    dashed.insert(16, QLatin1Char('-'));
    Serve(QLatin1String(kProgram), Release(QStringLiteral("Tavelo_setup.exe"), content, dashed));
    TZAVVersion& version = TZAVVersion::Instance();
    QSignalSpy states(&version, &TZAVVersion::SigStateChanged);
    QSignalSpy progress(&version, &TZAVVersion::SigProgressChanged);
    QCOMPARE(version.Check(), EZAVVersionStatus::Success);
    QCOMPARE(version.Download(), EZAVVersionStatus::Success);
    QCOMPARE(WaitForEnd(states), EZAVDownloadStatus::Finished);
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(300000));
    QCOMPARE(version.GetDownloadPath(), TZAVDir::GetDirVersion() + QStringLiteral("Tavelo_setup.exe"));
    QCOMPARE(version.GetDownloadMd5(), Md5(content));

    // As the update page stores it, and as the program starts it after its exit.
    TCommonApp::Instance()->SetSoftwareUpdateInstallPath(version.GetDownloadPath());
    TCommonApp::Instance()->SetSoftwareUpdateInstallMd5(version.GetDownloadMd5());
    TUpdateInstaller::TRequest request;
    request.installerPath = TCommonApp::Instance()->GetSoftwareUpdateInstallPath();
    request.expectedMd5 = TCommonApp::Instance()->GetSoftwareUpdateInstallMd5();
    request.versionDir = TZAVDir::GetDirVersion();
    request.launcher = WriteLauncher();
    QVERIFY(TUpdateInstaller::Start(request));
    QFile args(request.launcher + QStringLiteral(".args"));
    // The launcher runs as its own process, so the test has to wait. The shell creates the file
    // before printf fills it, hence the size check as well.
    QTRY_VERIFY(args.exists() && args.size() > 0);
    QVERIFY(args.open(QIODevice::ReadOnly));
    // A second argument would add another line, so equality also proves that the path is the only
    // argument.
    QCOMPARE(QString::fromUtf8(args.readAll()).trimmed(), QFileInfo(request.installerPath).canonicalFilePath());

    // Overwrites one byte at offset 1000 and leaves the size at 300000. Start must still refuse,
    // which shows that the hash is checked again at start and not just after the download.
    QFile installer(version.GetDownloadPath());
    QVERIFY(installer.open(QIODevice::ReadWrite));
    installer.seek(1000);
    installer.write("x");
    installer.close();
    QVERIFY(!TUpdateInstaller::Start(request));
}

void TestZAVVersion::install()
{
    const QByteArray content = TFakeServices::FileContent(100000, 5);
    QVERIFY(m_fakes.AddFile(Json(R"({"name": "setup.exe", "size": 100000, "seed": 5})")));
    Serve(QLatin1String(kProgram), Release(QStringLiteral("setup.exe"), content, Md5(content)));
    TZAVVersion& version = TZAVVersion::Instance();
    QSignalSpy states(&version, &TZAVVersion::SigStateChanged);
    QCOMPARE(version.Check(), EZAVVersionStatus::Success);
    QCOMPARE(version.Download(), EZAVVersionStatus::Success);
    QCOMPARE(WaitForEnd(states), EZAVDownloadStatus::Finished);
    QCOMPARE(version.Install(), EZAVVersionStatus::InstallerMissing); // no launcher set
    const QString launcher = WriteLauncher();
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    TZAVRegedit::SetValue(QStringLiteral("UpdateLauncher"), launcher);
    TZAVRegedit::EndGroup();
    QCOMPARE(version.Install(), EZAVVersionStatus::InstallerStarted);
    QFile args(launcher + QStringLiteral(".args"));
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(args.readAll()).trimmed(), QFileInfo(version.GetDownloadPath()).canonicalFilePath());
    // ReadWrite does not truncate, so this changes the first byte only. Install answers
    // InstallerMissing for the altered file just as it does for the removed one below.
    QFile installer(version.GetDownloadPath());
    QVERIFY(installer.open(QIODevice::ReadWrite));
    installer.write("x");
    installer.close();
    QCOMPARE(version.Install(), EZAVVersionStatus::InstallerMissing);
    QFile::remove(version.GetDownloadPath());
    QCOMPARE(version.Install(), EZAVVersionStatus::InstallerMissing);
    // Clears the launcher setting so that it does not outlast this test.
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    TZAVRegedit::SetValue(QStringLiteral("UpdateLauncher"), QString());
    TZAVRegedit::EndGroup();
}

// throughDownload picks who resumes: TZAVVersion in this process or a second probe run. replaced
// swaps the file on the server for another of the same size between the two attempts.
void TestZAVVersion::resumeAfterKill_data()
{
    QTest::addColumn<bool>("throughDownload");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("facade") << false << false;
    QTest::newRow("Download") << true << false;
    QTest::newRow("facade, file replaced") << false << true;
}

void TestZAVVersion::resumeAfterKill()
{
    QFETCH(bool, throughDownload);
    QFETCH(bool, replaced);
    // 64 << 20 is 67108864 bytes and 16 << 20 is 16777216. The latter must match the stallAfter
    // literal in the file's modes, because the test waits for exactly that size on disk.
    constexpr qint64 kSize = 64 << 20;
    constexpr qint64 kStall = 16 << 20;
    QVERIFY(
        m_fakes.AddFile(QJsonObject{{QStringLiteral("name"), QStringLiteral("fw.bin")},
                                    {QStringLiteral("size"), kSize},
                                    {QStringLiteral("seed"), 9},
                                    {QStringLiteral("modes"), Json(R"({"stallAfter": 16777216, "stallTimes": 1})")}}));
    const QByteArray first = TFakeServices::FileContent(kSize, 9);
    const QString path = TZAVDir::GetDirVersion() + QStringLiteral("fw.bin");
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/CoreToolsDownloadProbe"),
                {FileUrl(QStringLiteral("fw.bin")), path, Md5(first)});
    QVERIFY(probe.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() == kStall, 20000);
    // The kill gives the probe no chance to clean up or save anything, so the partial file and its
    // .resume companion must already be on disk at this point.
    probe.kill();
    QVERIFY(probe.waitForFinished());
    QVERIFY(QFile::exists(path + QStringLiteral(".resume")));

    // A different seed gives different bytes at the same size, so the size alone cannot reveal the
    // replacement.
    const int seed = replaced ? 1009 : 9;
    if (replaced)
        QVERIFY(m_fakes.AddFile(QJsonObject{{QStringLiteral("name"), QStringLiteral("fw.bin")},
                                            {QStringLiteral("size"), kSize},
                                            {QStringLiteral("seed"), seed}}));
    const QByteArray expected = TFakeServices::FileContent(kSize, seed);
    if (throughDownload) {
        Serve(QLatin1String(kProgram), Release(QStringLiteral("fw.bin"), expected, Md5(expected)));
        TZAVVersion& version = TZAVVersion::Instance();
        QSignalSpy states(&version, &TZAVVersion::SigStateChanged);
        QCOMPARE(version.Check(), EZAVVersionStatus::Success);
        QCOMPARE(version.Download(), EZAVVersionStatus::Success);
        QCOMPARE(WaitForEnd(states), EZAVDownloadStatus::Finished);
    } else {
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/CoreToolsDownloadProbe"),
                    {FileUrl(QStringLiteral("fw.bin")), path, Md5(expected)});
        QVERIFY(probe.waitForFinished(60000));
        // The probe reports its final download state as its exit code.
        QCOMPARE(probe.exitCode(), int(EZAVDownloadStatus::Finished));
    }
    const QJsonArray requests = m_fakes.Requests(QStringLiteral("/files/fw.bin"));
    const QJsonObject headers = requests.last().toObject().value(QLatin1String("headers")).toObject();
    // The last request continues from byte 16777216 and carries the ETag of the first reply in
    // If-Range. If the file has changed, HTTP has the server send it whole; without the condition,
    // the new tail would be joined to the old head.
    QCOMPARE(headers.value(QLatin1String("range")).toString(), QStringLiteral("bytes=16777216-"));
    QCOMPARE(
        headers.value(QLatin1String("if-range")).toString(),
        requests.first().toObject().value(QLatin1String("checks")).toObject().value(QLatin1String("etag")).toString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == expected);
    QVERIFY(!QFile::exists(path + QStringLiteral(".resume")));
}

// A process that downloads and hashes on the library's worker, then ends it and exits at once,
// leaves nothing of the worker behind: a sanitized build's leak check at exit stops the probe
// with a report instead of its final state. The race it guards against comes at some exits only.
void TestZAVVersion::hashedDownloadLeavesNothingAtExit()
{
    constexpr qint64 kSize = 64 << 10;
    QVERIFY(m_fakes.AddFile(QJsonObject{{QStringLiteral("name"), QStringLiteral("small.bin")},
                                        {QStringLiteral("size"), kSize},
                                        {QStringLiteral("seed"), 3}}));
    const QString md5 = Md5(TFakeServices::FileContent(kSize, 3));
    const QString path = TZAVDir::GetDirVersion() + QStringLiteral("small.bin");
    // Repeated because a single run could miss a race that shows at some exits only.
    for (int run = 0; run < 8; ++run) {
        // Without this, later runs would find the finished file from the run before instead of
        // starting from nothing.
        QFile::remove(path);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/CoreToolsDownloadProbe"),
                    {FileUrl(QStringLiteral("small.bin")), path, md5});
        QVERIFY(probe.waitForFinished(60000));
        // A crash shows up in the exit status, while a leak report at exit replaces the expected
        // exit code, so both are compared.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), int(EZAVDownloadStatus::Finished));
    }
}

// Supplies main with an application object, which the timers, signals and network calls need. The
// .moc include must follow the class because a Q_OBJECT class declared in a .cpp file has its meta
// code compiled here.
QTEST_MAIN(TestZAVVersion)
#include "TestZAVVersion.moc"
