/*
 * Drives the ZAVDevice functions from the outside, first against a fake hub that answers in the
 * same process, then with small shell scripts in the place of devicehub. The library keeps its
 * started state between calls, so cleanup has to shut it down after each test. A test that needs a
 * hub calls StartWithHub with a handler that turns the request record into its reply. The script
 * tests find their files through TMPDIR, which must be set, since the scripts use it directly and
 * QDir::temp() follows it.
 */
#include "tests/device/TDeviceEventRecorder.h"
#include "tests/device/TFakeDeviceHub.h"

#include "device/TDeviceHubLauncher.h"
#include "device/ZAVDevice.h"
#include "platform/Paths.h"

#include <QtTest>

#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace {

const char kSerial[] = "ZAV3705000001";

// The string gets its full size before the copy because CopyFirstParam copies nothing into a
// buffer that is too small. The parameter stays in the record; reaching the next one takes a
// PopFirstParam.
std::string FirstParam(const TZAVIpcZmqMessageData& record)
{
    std::string text(record.FirstParamLength(), '\0');
    record.CopyFirstParam(&text[0], static_cast<std::uint32_t>(text.size()));
    return text;
}

// Turns the request into its own reply in place. Old parameters go first, so the new one is the
// first and only one. The inline data and the fields that tie a reply to its request are left as
// they are, so a handler may set inline data before calling this.
void Reply(TZAVIpcZmqMessageData& request, int resultApi, const std::string& param)
{
    request.DropPayload();
    while (request.ParamCount() > 0)
        request.PopFirstParam();
    request.AppendParam(param.data(), static_cast<std::uint32_t>(param.size()));
    request.SetResultApi(resultApi);
}

// An existing file is overwritten and made executable for its owner. It is closed before the mode
// is set, so the full text is written out by the time anything can run it.
bool WriteScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body);
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestZAVDeviceApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyFunctionChecksArgumentsAndInit();
    void initLibReusesARunningDeviceHub();
    void requestsCarryArgumentsAndCopyReplies();
    void deviceCountSplitsTheList_data();
    void deviceCountSplitsTheList();
    void serialRequestKeepsTheLetterAndBuffer();
    void unansweredRequestGivesMinus11();
    void initLibStartsACopyOfDeviceHub();
    void failedCopyNeverRunsWhatLiesThere();

private:
    bool StartWithHub(TFakeDeviceHub::THandler handler);

    // Empty until StartWithHub runs; tests of the missing or failing hub leave it so.
    std::unique_ptr<TFakeDeviceHub> m_hub;
    TDeviceEventRecorder m_events;
    std::unique_ptr<QTemporaryDir> m_programDir;
};

void TestZAVDeviceApi::init()
{
    m_programDir = std::make_unique<QTemporaryDir>();
}

// The library goes down while the hub still serves, because UninitLib sends a request of its own.
// It also runs after tests that never got the library started or already stopped it. The variable
// is removed so that the next test does not inherit this program folder.
void TestZAVDeviceApi::cleanup()
{
    ZAVDevice_UninitLib();
    m_hub.reset();
    qunsetenv("TAVELO_TEST_PROGRAM_DIR");
}

// The hub must serve before InitLib looks for one. A null handler is allowed for tests that only
// look at the recorded requests.
bool TestZAVDeviceApi::StartWithHub(TFakeDeviceHub::THandler handler)
{
    // An empty program folder: a start of devicehub would fail, so success means it was reused.
    qputenv("TAVELO_TEST_PROGRAM_DIR", m_programDir->path().toUtf8());
    m_hub = TFakeDeviceHub::StartServing(std::move(handler));
    return m_hub && ZAVDevice_InitLib(m_events.Callback()) == 0;
}

// No hub runs here. Bad arguments give -1 even though the library is not started, so the argument
// check comes before the state check; good arguments then give -2.
void TestZAVDeviceApi::everyFunctionChecksArgumentsAndInit()
{
    char buffer[1024] = {};
    std::uint8_t block[776] = {};
    std::uint64_t total = 0, free = 0;
    std::vector<std::string> list;
    QCOMPARE(ZAVDevice_InitLib(ZAVDeviceEventCallback()), -1);
    QCOMPARE(ZAVDevice_EnableCodeEvent(nullptr), -1);
    QCOMPARE(ZAVDevice_EnableCodeEvent(kSerial), -2);
    QCOMPARE(ZAVDevice_DisableCodeEvent(nullptr), -1);
    QCOMPARE(ZAVDevice_DisableCodeEvent(kSerial), -2);
    QCOMPARE(ZAVDevice_GetDeviceList(nullptr), -1);
    QCOMPARE(ZAVDevice_GetDeviceList(buffer), -2);
    QCOMPARE(ZAVDevice_GetDeviceCount(&list), -2);
    QCOMPARE(ZAVDevice_GetDeviceInfo(nullptr, block), -1);
    QCOMPARE(ZAVDevice_GetDeviceInfo(kSerial, nullptr), -1);
    QCOMPARE(ZAVDevice_GetDeviceInfo(kSerial, block), -2);
    QCOMPARE(ZAVDevice_GetDiskSpace(kSerial, &total, nullptr), -1);
    QCOMPARE(ZAVDevice_GetDiskSpace(kSerial, &total, &free), -2);
    QCOMPARE(ZAVDevice_GetDownloadList(kSerial, nullptr), -1);
    QCOMPARE(ZAVDevice_GetDownloadList(kSerial, buffer), -2);
    QCOMPARE(ZAVDevice_RemoveDownloadItem(kSerial, nullptr), -1);
    QCOMPARE(ZAVDevice_RemoveDownloadItem(kSerial, "line"), -2);
    QCOMPARE(ZAVDevice_EjectDevice(nullptr), -1);
    QCOMPARE(ZAVDevice_EjectDevice(kSerial), -2);
    QCOMPARE(ZAVDevice_GetDeviceDrive(nullptr), -1);
    QCOMPARE(ZAVDevice_GetDeviceDrive(kSerial), -2);
    QCOMPARE(ZAVDevice_GetDeviceSerial('1', buffer), -1);
    // '[' directly follows 'Z' in ASCII, so this tests the upper edge of the letter range.
    QCOMPARE(ZAVDevice_GetDeviceSerial('[', buffer), -1);
    QCOMPARE(ZAVDevice_GetDeviceSerial('E', nullptr), -1);
    QCOMPARE(ZAVDevice_GetDeviceSerial('E', buffer), -2);
}

void TestZAVDeviceApi::initLibReusesARunningDeviceHub()
{
    QVERIFY(StartWithHub(nullptr));
    // A second start gives -2 as well, the same value that other functions return before the
    // start.
    QCOMPARE(ZAVDevice_InitLib(m_events.Callback()), -2);
    ZAVDevice_UninitLib();
    // The second request is the one UninitLib sends. As it directly follows request 21, the
    // refused second InitLib sent nothing to the hub.
    QVERIFY(m_hub->WaitRequests(2, 5000));
    const std::vector<TZAVIpcZmqMessageData> requests = m_hub->Requests();
    QCOMPARE(requests[0].RequestCode(), 21);
    QCOMPARE(requests[1].RequestCode(), 22);
    QCOMPARE(requests[0].ParamCount(), std::uint16_t(0));
}

void TestZAVDeviceApi::requestsCarryArgumentsAndCopyReplies()
{
    QVERIFY(StartWithHub([](TZAVIpcZmqMessageData& request) {
        // Read before the switch, because Reply removes the parameters. The start request has
        // none, hence the check of the count.
        const std::string serial = request.ParamCount() ? FirstParam(request) : std::string();
        switch (request.RequestCode()) {
        case 5:
            // Two lines of 14 bytes and 996 zero bytes make 1024, exactly the size of the caller's
            // buffer.
            Reply(request, 2, std::string("ZAV3705000001\nZAV3705000002\n") + std::string(996, '\0'));
            break;
        case 6:
            Reply(request, serial == kSerial ? 0 : -3, std::string(776, 'i'));
            break;
        case 7: {
            const std::uint64_t sizes[2] = {1000000, 250000};
            // The two 64-bit sizes lie side by side in the inline data, total at offset 0 and free
            // at offset 8. The API result is -3 on purpose: the checks below expect the sizes to
            // be copied out even then.
            request.SetInlineData(0, sizes, sizeof sizes);
            Reply(request, -3, std::string());
            break;
        }
        case 8:
            Reply(request, 0, std::string(1025, 'x'));
            break; // too long to copy
        case 9: {
            // The serial was read above; removing it makes the line to delete the first parameter.
            request.PopFirstParam();
            request.SetResultApi(serial == kSerial && FirstParam(request) == "a line" ? 0 : -1);
            break;
        }
        case 18:
            request.SetResultApi(serial == kSerial ? 0 : -3);
            break;
        case 19:
            request.SetResultApi(serial == kSerial ? 'E' : -3);
            break;
        // The start request, 21, ends up here too, and StartWithHub still succeeds, so InitLib
        // does not take this -1 for a failure.
        default:
            request.SetResult(3);
            request.SetResultApi(-1);
            break;
        }
        return true;
    }));
    char list[1024] = {};
    QCOMPARE(ZAVDevice_GetDeviceList(list), 2);
    QCOMPARE(QByteArray(list), QByteArray("ZAV3705000001\nZAV3705000002\n"));
    std::uint8_t block[776] = {};
    QCOMPARE(ZAVDevice_GetDeviceInfo(kSerial, block), 0);
    // The last of the 776 bytes shows that the block was copied whole.
    QCOMPARE(block[775], std::uint8_t('i'));
    std::uint64_t total = 0, free = 0;
    QCOMPARE(ZAVDevice_GetDiskSpace(kSerial, &total, &free), -3);
    QCOMPARE(total, std::uint64_t(1000000));
    QCOMPARE(free, std::uint64_t(250000));
    char downloads[1024] = "untouched";
    // The reply is one byte over 1024, so the buffer keeps its old text while the result of 0 is
    // still handed on.
    QCOMPARE(ZAVDevice_GetDownloadList(kSerial, downloads), 0);
    QCOMPARE(QByteArray(downloads), QByteArray("untouched"));
    QCOMPARE(ZAVDevice_RemoveDownloadItem(kSerial, "a line"), 0);
    QCOMPARE(ZAVDevice_EjectDevice(kSerial), 0);
    QCOMPARE(ZAVDevice_GetDeviceDrive(kSerial), int('E'));
    QCOMPARE(ZAVDevice_GetDeviceDrive("ZAV3705000009"), -3);
    QCOMPARE(ZAVDevice_EnableCodeEvent(kSerial), 0);
}

void TestZAVDeviceApi::deviceCountSplitsTheList_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("two, each ended") << QByteArray("ZAV3705000001\nZAV3705000002\n")
                                     << QStringList{QStringLiteral("ZAV3705000001"), QStringLiteral("ZAV3705000002")};
    // Only text closed by a line feed counts: the blank line is an entry, the unfinished second
    // serial is not.
    QTest::newRow("double line feed, last not ended")
        << QByteArray("ZAV3705000001\n\nZAV3705000002") << QStringList{QStringLiteral("ZAV3705000001"), QString()};
    QTest::newRow("empty") << QByteArray() << QStringList();
    // The length of 7 is given because QByteArray would otherwise end at the zero byte and the row
    // would test nothing.
    QTest::newRow("stops at a zero byte") << QByteArray("A1\n\0B2\n", 7) << QStringList{QStringLiteral("A1")};
    QTest::newRow("too long: nothing") << QByteArray(1025, '\n') << QStringList();
}

void TestZAVDeviceApi::deviceCountSplitsTheList()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, entries);
    QVERIFY(StartWithHub([reply](TZAVIpcZmqMessageData& request) {
        // No row expects 7 entries, so the count has to come from splitting the text and not from
        // the hub's result.
        Reply(request, 7, reply.toStdString());
        return true;
    }));
    // The old entry must be gone in each row, also in those where no new entry is added.
    std::vector<std::string> list{"stale"};
    QCOMPARE(ZAVDevice_GetDeviceCount(&list), entries.size());
    QStringList actual;
    for (const std::string& entry : list)
        actual << QString::fromStdString(entry);
    QCOMPARE(actual, entries);
}

// The letter travels in inline byte 0 and the serial comes back from byte 1 on. A lower-case 'c'
// must reach the hub unchanged, or the handler would not answer -3.
void TestZAVDeviceApi::serialRequestKeepsTheLetterAndBuffer()
{
    QVERIFY(StartWithHub([](TZAVIpcZmqMessageData& request) {
        char letter = 0;
        request.GetInlineData(&letter, 1, 0, 1);
        request.SetResultApi(letter == 'c' ? -3 : 0);
        request.SetInlineData(1, kSerial, 13);
        return true;
    }));
    char buffer[14];
    std::memset(buffer, '#', sizeof buffer);
    QCOMPARE(ZAVDevice_GetDeviceSerial('c', buffer), -3);
    // The handler wrote a serial for this call too, yet with a negative result none of it may
    // reach the caller.
    QCOMPARE(QByteArray(buffer, 14), QByteArray(14, '#'));
    QCOMPARE(ZAVDevice_GetDeviceSerial('E', buffer), 0);
    // Just the 13 serial bytes are copied and byte 14 keeps its '#': the function adds no closing
    // zero, so a caller who wants a C string has to provide it.
    QCOMPARE(QByteArray(buffer, 14), QByteArray(kSerial) + '#');
}

void TestZAVDeviceApi::unansweredRequestGivesMinus11()
{
    // Returning false leaves a request unanswered. Only the start gets its reply, so the next call
    // blocks.
    QVERIFY(StartWithHub([](TZAVIpcZmqMessageData& request) { return request.RequestCode() == 21; }));
    int result = 0;
    std::thread caller([&] { result = ZAVDevice_GetDeviceDrive(kSerial); });
    // The abort has to come after the drive request has reached the hub; sent earlier, it might
    // find no wait to end.
    QVERIFY(m_hub->WaitRequests(2, 5000));
    ZAVDevice_AbortWaits();
    caller.join();
    QCOMPARE(result, -11);
}

void TestZAVDeviceApi::initLibStartsACopyOfDeviceHub()
{
    // A stand-in program that only tells where it ran and what it printed; it never gets ready.
    const QString record = QDir::temp().filePath(QStringLiteral("started"));
    // The script writes to a temporary name and renames it, so the test never reads a half-written
    // record. $0 is the path the script was started by, which shows whether the copy or the source
    // file ran.
    QVERIFY(WriteScript(m_programDir->filePath(QStringLiteral("devicehub")),
                        "echo \"$0\" > \"$TMPDIR/started.tmp\"; mv \"$TMPDIR/started.tmp\" \"$TMPDIR/started\"; "
                        "echo hello from devicehub\n"));
    qputenv("TAVELO_TEST_PROGRAM_DIR", m_programDir->path().toUtf8());
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(ZAVDevice_InitLib(m_events.Callback()), -11);
    // InitLib gives -11 only after waiting at least 3 s for the started program to get ready.
    QVERIFY(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(3000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 5000);

    const QString folder = QString::fromStdString(TDeviceHubLauncher::CopyFolder());
    QFile started(record);
    QVERIFY(started.open(QIODevice::ReadOnly));
    QCOMPARE(started.readAll().trimmed(), (folder + QStringLiteral("/devicehub")).toUtf8());
    struct stat st {
    };
    QCOMPARE(stat(folder.toUtf8().constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0700u);
    // The script prints after it has renamed the record, so the record's presence does not mean
    // the output is there yet.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder + QStringLiteral("/devicehub.out")).size() > 0, 5000);
    QFile output(folder + QStringLiteral("/devicehub.out"));
    QVERIFY(output.open(QIODevice::ReadOnly));
    QVERIFY(output.readAll().contains("hello from devicehub"));
}

// The copy folder already holds a runnable script, but the program folder has nothing to copy. The
// start must then fail and leave the old script alone.
void TestZAVDeviceApi::failedCopyNeverRunsWhatLiesThere()
{
    const QString folder = QString::fromStdString(TDeviceHubLauncher::CopyFolder());
    QVERIFY(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(WriteScript(folder + QStringLiteral("/devicehub"), "touch \"$TMPDIR/planted-ran\"\n"));
    qputenv("TAVELO_TEST_PROGRAM_DIR", m_programDir->path().toUtf8()); // holds no devicehub
    const auto start = std::chrono::steady_clock::now();
    QCOMPARE(ZAVDevice_InitLib(m_events.Callback()), -11);
    // The result is -11 as for a program that never gets ready; the short time shows that no wait
    // took place.
    QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3000));
    QVERIFY(!QFile::exists(QDir::temp().filePath(QStringLiteral("planted-ran"))));

    // A link planted where the copy goes is replaced, and what it points at stays as it was.
    const QString target = QDir::temp().filePath(QStringLiteral("link-target"));
    QVERIFY(WriteScript(target, "exit 0\n"));
    // QFile::link fails if the name is taken, so the planted script has to go first.
    QFile::remove(folder + QStringLiteral("/devicehub"));
    QVERIFY(QFile::link(target, folder + QStringLiteral("/devicehub")));
    QVERIFY(WriteScript(m_programDir->filePath(QStringLiteral("devicehub")), "exit 0\n"));
    std::string error;
    // The program folder now has a source, so the copy succeeds. Writing through the link would
    // have changed the target, which the last check compares byte for byte.
    QVERIFY(TDeviceHubLauncher::Start(&error));
    QVERIFY(!QFileInfo(folder + QStringLiteral("/devicehub")).isSymLink());
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("#!/bin/sh\nexit 0\n"));
}

QTEST_GUILESS_MAIN(TestZAVDeviceApi)
#include "TestZAVDeviceApi.moc"
