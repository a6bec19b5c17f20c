/*
 * Sends feedback reports and usage records to fake HTTP services and checks what arrives and which
 * state comes back. A report is checked, its pictures are read, and it becomes an upload task that
 * a manager numbers, starts and drops; the end comes later as a signal, so the tests watch with
 * QSignalSpy and wait. The fake services, the settings with their addresses and the captured
 * messages are shared by the tests, and init resets the services between them. The functions run
 * in declared order: afterRelease has to come last, because uploads are unavailable once the
 * library is released.
 */
#include "libcoretools/TZAVCollect.h"
#include "libcoretools/TZAVCollectImpl.h"
#include "libcoretools/TZAVFeedback.h"
#include "libcoretools/TZAVFeedbackImpl.h"
#include "libcoretools/TZAVSupport.h"
#include "libcoretools/TZAVTools.h"
#include "libcoretools/TZAVUpload.h"
#include "libcoretools/TZAVUploadImpl.h"
#include "libcoretools/TZAVUploadTask.h"
#include "libcoretools/TZAVUploadTaskFeedback.h"
#include "tests/libcoretools/CoreToolsTestRecord.h"
#include "tests/support/CoreToolsFakeServices.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {
// Collects the messages of the whole run; cleanupTestCase searches them once at the end.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_messages.append(message);
    // Passes the message on, so g_previous must be set before one arrives. initTestCase sets it in
    // the statement that installs this handler.
    g_previous(type, context, message);
}

// The base address of a fake service already ends in its name, so "/feedback" followed by
// "/feedback/clientdata" gives the doubled word.
const char kFeedback[] = "/feedback/feedback/clientdata";
const char kCollect[] = "/collect/isli_fullflow";

// A task that sends nothing; the test speaks for it.
class TSilentTask : public TZAVUploadTask
{
public:
    // The address is there for the base class; Send makes no request, so nothing connects to it.
    TSilentTask() : TZAVUploadTask(QStringLiteral("http://127.0.0.1:1/x")) {}
    // Emits the base class's signal as a real upload would, so a test can choose the moment and
    // order of the manager's events.
    void Say(EZAVUploadStatus state) { emit SigStateChanged(state); }
    void Progress(quint64 sent, quint64 total) { emit SigProgressChanged(sent, total); }

protected:
    QNetworkReply* Send(QNetworkAccessManager&, QNetworkRequest&) override { return nullptr; }
    EZAVUploadStatus Judge(QNetworkReply&) override { return EZAVUploadStatus::Finished; }
    const char* ErrorLine() const override { return "silent"; }
};
} // namespace

// Feedback and usage uploads at the stand-in, the check of a report and the upload manager.
class TestZAVUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void feedbackContentAndParts();
    void feedbackReplies_data();
    void feedbackReplies();
    void unreachableFeedback_data();
    void unreachableFeedback();
    void secondStartSendsNothing();
    void pauseGivesNetworkError();
    void checkedBytesAreSent();
    void checkRows_data();
    void checkRows();
    void acceptedReportsAreAnnounced();
    void collect_data();
    void collect();
    void collectStatuses_data();
    void collectStatuses();
    void managerResults();
    void managerAggregatesAndDrops();
    void afterRelease();

private:
    QString MakeFile(const QString& name, qint64 size, char fill = 'p');
    QJsonObject LastFeedback(int count);
    static QString Md5(const QByteArray& data);
    static TZAVFeedbackParam Report(const QStringList& files = QStringList());

    TFakeServices m_fakes;
    QTemporaryDir m_dir;
};

void TestZAVUpload::initTestCase()
{
    // Needed for QSignalSpy to store the status and for value<EZAVUploadStatus>() to read it back.
    qRegisterMetaType<EZAVUploadStatus>("EZAVUploadStatus");
    g_previous = qInstallMessageHandler(Capture);
    QVERIFY(m_fakes.Start(TFakeServices::TOptions()));
    // The library must be created before the addresses are set, because a setting written before
    // Create is dropped.
    TZAVSupport::Create(MainProgramRecord());
    PointCommonAddressesAt(m_fakes);
}

void TestZAVUpload::init()
{
    // The tests count requests from zero and add reply rules of their own, so neither may be left
    // from the test before.
    QVERIFY(m_fakes.Reset());
}

void TestZAVUpload::cleanupTestCase()
{
    // The handler is put back before the loop, so that the list isn't appended to while it is
    // being read.
    qInstallMessageHandler(g_previous);
    for (const QString& message : g_messages) {
        // These are the personal values and the text that Report fills in. Change them in both
        // places, or this check finds nothing.
        for (const char* secret : {"13800000000", "reader@mail.example", "123456789", "Ada Reader", "my text"})
            QVERIFY2(!message.contains(QLatin1String(secret)), qPrintable(message));
    }
}

QString TestZAVUpload::MakeFile(const QString& name, qint64 size, char fill)
{
    const QString path = m_dir.filePath(name);
    // The name may hold folders, as in "1/a.png" and "2/a.png", which lets a test use the same
    // file name twice.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(static_cast<int>(size), fill));
    return path;
}

QString TestZAVUpload::Md5(const QByteArray& data)
{
    // Lower-case hex, the form in which the fake service reports the hash of a part.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

TZAVFeedbackParam TestZAVUpload::Report(const QStringList& files)
{
    TZAVFeedbackParam param;
    param.content = QStringLiteral("my text");
    param.files = files;
    param.name = QStringLiteral("Ada Reader");
    param.phone = QStringLiteral("13800000000");
    param.qqNumber = QStringLiteral("123456789");
    param.mail = QStringLiteral("reader@mail.example");
    // A type of blanks makes the sender put in its default text, which feedbackContentAndParts
    // expects.
    param.type = QStringLiteral("  ");
    param.other = QStringLiteral("o");
    return param;
}

QJsonObject TestZAVUpload::LastFeedback(int count)
{
    // Waits with a running event loop, since the upload makes no progress without one. It stops as
    // soon as count requests are there or after 20 seconds.
    QTest::qWaitFor([&] { return m_fakes.Requests(QLatin1String(kFeedback)).size() >= count; }, 20000);
    const QJsonArray requests = m_fakes.Requests(QLatin1String(kFeedback));
    // More or fewer requests than expected give an empty object, so the caller's comparison fails
    // instead of reading the wrong request.
    return requests.size() == count ? requests.last().toObject().value(QLatin1String("checks")).toObject()
                                    : QJsonObject();
}

void TestZAVUpload::feedbackContentAndParts()
{
    // The names cover a repeat, a difference in case alone, a second dot, a quote, and a line
    // break followed by what would be a header. The sizes rise in steps of 10 so that a part can
    // be matched to its file.
    const QStringList files{
        MakeFile(QStringLiteral("1/a.png"), 10),  MakeFile(QStringLiteral("2/a.png"), 20),
        MakeFile(QStringLiteral("3/A.png"), 30),  MakeFile(QStringLiteral("scan.old.jpg"), 40),
        MakeFile(QStringLiteral("q\"x.png"), 50), MakeFile(QStringLiteral("c\r\nX-Injected: 1.png"), 60)};
    // The spy is set up before the report is sent, so it can't miss the end.
    QSignalSpy states(&TZAVFeedback::Instance(), &TZAVFeedback::SigStateChanged);
    QCOMPARE(TZAVFeedback::Instance().ReportFeedback(Report(files)), EZAVFeedbackStatus::Accepted);
    const QJsonObject checks = LastFeedback(1);
    const QString contentText = checks.value(QLatin1String("contentText")).toString();
    // QJsonObject sorts its keys, so the order written here has no effect on the text compared
    // below. Disk size, system, brand and hardware address are sent as empty strings and not left
    // out.
    const QJsonObject expected{{QStringLiteral("source"), -1},
                               {QStringLiteral("string"), QStringLiteral("my text")},
                               {QStringLiteral("version"), QStringLiteral("3.1.0.1941")},
                               {QStringLiteral("name"), QStringLiteral("Ada Reader")},
                               {QStringLiteral("phone"), QStringLiteral("13800000000")},
                               {QStringLiteral("qqnumber"), QStringLiteral("123456789")},
                               {QStringLiteral("mail"), QStringLiteral("reader@mail.example")},
                               {QStringLiteral("type"), QStringLiteral("未定义")},
                               {QStringLiteral("other"), QStringLiteral("o")},
                               {QStringLiteral("resolution"), TZAVTools::GetResolution()},
                               {QStringLiteral("disksize"), QString()},
                               {QStringLiteral("os"), QString()},
                               {QStringLiteral("osstring"), TZAVTools::GetOSName()},
                               {QStringLiteral("cptbrand"), QString()},
                               {QStringLiteral("mac"), QString()}};
    // Indented, keys ascending: exactly Qt's indented form of the object.
    QCOMPARE(contentText, QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Indented)));
    const QJsonArray parts = checks.value(QLatin1String("parts")).toArray();
    QStringList names;
    // Part 0 is the JSON content, so the files begin at 1 and file i has 10 * i bytes.
    for (int i = 1; i < parts.size(); ++i) {
        const QJsonObject part = parts.at(i).toObject();
        names.append(part.value(QLatin1String("filename")).toString());
        // A line break that got through from a file name would show up here as a second header.
        QCOMPARE(part.value(QLatin1String("headers")).toObject().keys(),
                 QStringList{QStringLiteral("content-disposition")});
        QCOMPARE(part.value(QLatin1String("size")).toInt(), 10 * i);
    }
    // The number counts earlier files of the same name, with case counting: the second a.png
    // becomes a_1, while A.png starts again at 0. It goes before the last dot, and a quote, CR or
    // LF becomes an underscore, so "c\r\n" turns into "c__".
    QCOMPARE(names.join(QLatin1Char('|')),
             QStringLiteral("a_0.png|a_1.png|A_0.png|scan.old_0.jpg|q_x_0.png|c__X-Injected: 1_0.png"));
    // The stand-in logs the request before it answers: the end comes later, and not to the next test.
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 20000);
}

void TestZAVUpload::feedbackReplies_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<EZAVUploadStatus>("expected");
    QTest::newRow("status 0") << QByteArray(R"("body": {"status": 0})") << EZAVUploadStatus::Finished;
    QTest::newRow("status 1") << QByteArray(R"("body": {"status": 1})") << EZAVUploadStatus::NotAccepted;
    // The number 1 means refused, but the text "1" doesn't count as a status, so the reply is
    // handled like one without it.
    QTest::newRow("status text") << QByteArray(R"("body": {"status": "1"})") << EZAVUploadStatus::Finished;
    QTest::newRow("no status") << QByteArray(R"("body": {})") << EZAVUploadStatus::Finished;
    // A reply without a body isn't taken as success, unlike a JSON object that lacks the status.
    QTest::newRow("empty") << QByteArray(R"("mode": "empty")") << EZAVUploadStatus::NotAccepted;
    // One byte more than 16 MiB (16 * 1024 * 1024 = 16777216). The upload ends as a network error
    // and not as a refusal.
    QTest::newRow("past the reply cap") << QByteArray(R"("bodySize": 16777217)") << EZAVUploadStatus::NetworkError;
    QTest::newRow("server error") << QByteArray(R"("status": 500)") << EZAVUploadStatus::NetworkError;
}

void TestZAVUpload::feedbackReplies()
{
    QFETCH(QByteArray, rule);
    QFETCH(EZAVUploadStatus, expected);
    // The row holds just the part of the JSON rule that differs; the path and the closing brace
    // are added here.
    QVERIFY(m_fakes.AddRule(QByteArray(R"({"path": "/feedback/feedback/clientdata", )") + rule + '}'));
    QSignalSpy states(&TZAVFeedback::Instance(), &TZAVFeedback::SigStateChanged);
    QCOMPARE(TZAVFeedback::Instance().ReportFeedback(Report()), EZAVFeedbackStatus::Accepted);
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 20000);
    // The signal carries the task's number first and its status second.
    QCOMPARE(states.last().at(1).value<EZAVUploadStatus>(), expected);
}

void TestZAVUpload::unreachableFeedback_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("refused port") << false;
    QTest::newRow("self-signed https") << true;
}

void TestZAVUpload::unreachableFeedback()
{
    QFETCH(bool, tls);
    TFakeServices secure;
    // Nothing listens on a free port, so the connection is refused.
    QString address = QStringLiteral("http://127.0.0.1:%1").arg(TFakeServices::FreePort());
    if (tls) {
        TFakeServices::TOptions options;
        // The certificate is self-signed, so the handshake has to fail and the report must end as
        // a network error.
        options.tls = true;
        QVERIFY(secure.Start(options));
        address = secure.BaseUrl(QStringLiteral("feedback"));
    }
    // An object of its own, so that its spy can't see a late signal from a report sent through the
    // shared instance.
    TZAVFeedbackImpl feedback;
    QSignalSpy states(&feedback, &TZAVFeedbackImpl::SigStateChanged);
    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    TZAVRegedit::SetValue(QStringLiteral("FeedbackServerUrl"), address);
    TZAVRegedit::EndGroup();
    QCOMPARE(feedback.ReportFeedback(Report()), EZAVFeedbackStatus::Accepted);
    // The shared address is put back before the wait, so a timeout below doesn't spoil later
    // tests. This relies on ReportFeedback reading the address during the call.
    PointCommonAddressesAt(m_fakes);
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 20000);
    QCOMPARE(states.last().at(1).value<EZAVUploadStatus>(), EZAVUploadStatus::NetworkError);
}

void TestZAVUpload::secondStartSendsNothing()
{
    TZAVUploadImpl manager;
    QSignalSpy states(&manager, &TZAVUploadImpl::SigStateChanged);
    TZAVFeedbackParam param = Report();
    auto* task = new TZAVUploadTaskFeedback(m_fakes.BaseUrl(QStringLiteral("feedback"))
                                                + QStringLiteral("/feedback/clientdata"),
                                            param, QList<TZAVUploadFile>());
    const int id = manager.AddTask(task);
    // Adding the same task again gives the number it already has and not a second entry.
    QCOMPARE(manager.AddTask(task), id);
    QVERIFY(manager.StartTask(id));
    // Starts the task a second time past the manager. The call is queued, so it runs in the event
    // loop during the wait below.
    QVERIFY(QMetaObject::invokeMethod(task, "StartTask", Qt::QueuedConnection));
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 20000);
    QCOMPARE(states.last().at(1).value<EZAVUploadStatus>(), EZAVUploadStatus::Finished);
    QCOMPARE(m_fakes.Requests(QLatin1String(kFeedback)).size(), 1);
}

void TestZAVUpload::pauseGivesNetworkError()
{
    // The reply is held back for a minute, so the upload is still open when it is paused.
    QVERIFY(m_fakes.AddRule(R"({"path": "/feedback/feedback/clientdata", "delayMs": 60000})"));
    TZAVUploadImpl manager;
    QSignalSpy states(&manager, &TZAVUploadImpl::SigStateChanged);
    const int id = manager.AddTask(
        new TZAVUploadTaskFeedback(m_fakes.BaseUrl(QStringLiteral("feedback")) + QStringLiteral("/feedback/clientdata"),
                                   Report(), QList<TZAVUploadFile>()));
    manager.StartTask(id);
    // Waits until the request has arrived, so that the pause interrupts a running upload and not
    // one yet to start.
    QTRY_COMPARE(m_fakes.Requests(QLatin1String(kFeedback)).size(), 1);
    QVERIFY(manager.PauseTask(id));
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 20000);
    QCOMPARE(states.last().at(1).value<EZAVUploadStatus>(), EZAVUploadStatus::NetworkError);
    // A pause can't be resumed: the network error removed the task from the manager, so its number
    // is no longer known.
    QVERIFY(!manager.StartTask(id));
}

void TestZAVUpload::checkedBytesAreSent()
{
    const QString linked = MakeFile(QStringLiteral("swap/a.png"), 1000, 'a');
    const QString grown = MakeFile(QStringLiteral("swap/b.png"), 3145728, 'b');
    const QString other = MakeFile(QStringLiteral("swap/other.png"), 500, 'o');
    QVERIFY(m_fakes.AddRule(R"({"path": "/feedback/feedback/clientdata", "delayMs": 200})"));
    // The files are read during this call, and the bytes that were checked are the ones sent. What
    // happens to the files afterwards must not reach the upload.
    QCOMPARE(TZAVFeedback::Instance().ReportFeedback(Report({linked, grown})), EZAVFeedbackStatus::Accepted);
    QFile::remove(linked);
    // The first picture is replaced by a link to another file; the second grows by 100 bytes past
    // the size limit it had just met.
    QVERIFY(QFile::link(other, linked));
    QFile more(grown);
    QVERIFY(more.open(QIODevice::Append));
    more.write(QByteArray(100, 'x'));
    more.close();
    const QJsonArray parts = LastFeedback(1).value(QLatin1String("parts")).toArray();
    // The JSON content and two pictures.
    QCOMPARE(parts.size(), 3);
    // Both hashes are those of the bytes as first written, before the swap and the growth.
    QCOMPARE(parts.at(1).toObject().value(QLatin1String("md5")).toString(), Md5(QByteArray(1000, 'a')));
    QCOMPARE(parts.at(2).toObject().value(QLatin1String("md5")).toString(), Md5(QByteArray(3145728, 'b')));
}

void TestZAVUpload::checkRows_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<EZAVFeedbackStatus>("expected");
    // Opening a pipe for reading blocks while it has no writer, so the check has to turn it down
    // without hanging.
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.png"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    // The limit is 3 MiB (3 * 1024 * 1024 = 3145728) and is itself allowed; the next row is one
    // byte over it.
    QTest::newRow("3145728 bytes") << QStringList{MakeFile(QStringLiteral("ok.png"), 3145728)}
                                   << EZAVFeedbackStatus::Accepted;
    QTest::newRow("3145729 bytes") << QStringList{MakeFile(QStringLiteral("big.png"), 3145729)}
                                   << EZAVFeedbackStatus::FileTooLarge;
    // The suffix is compared without regard to case.
    QTest::newRow("PNG and Gif") << QStringList{MakeFile(QStringLiteral("x.PNG"), 5),
                                                MakeFile(QStringLiteral("y.Gif"), 5)}
                                 << EZAVFeedbackStatus::Accepted;
    // "jpg" is accepted, as the parts test shows, but the longer spelling isn't.
    QTest::newRow("jpeg") << QStringList{MakeFile(QStringLiteral("x.jpeg"), 5)} << EZAVFeedbackStatus::NotAPicture;
    QTest::newRow("bmp") << QStringList{MakeFile(QStringLiteral("x.bmp"), 5)} << EZAVFeedbackStatus::NotAPicture;
    QTest::newRow("no suffix") << QStringList{MakeFile(QStringLiteral("x"), 5)} << EZAVFeedbackStatus::NotAPicture;
    // Both files are bad, and the answer names the first one.
    QTest::newRow("missing, then too large")
        << QStringList{m_dir.filePath(QStringLiteral("none.png")), MakeFile(QStringLiteral("big2.png"), 3145729)}
        << EZAVFeedbackStatus::FileMissing;
    // A folder and a pipe exist but aren't regular files, so they count as missing.
    QTest::newRow("folder") << QStringList{m_dir.path()} << EZAVFeedbackStatus::FileMissing;
    QTest::newRow("FIFO") << QStringList{fifo} << EZAVFeedbackStatus::FileMissing;
    QTest::newRow("blank content") << QStringList() << EZAVFeedbackStatus::EmptyContent;
}

void TestZAVUpload::checkRows()
{
    QFETCH(QStringList, files);
    QFETCH(EZAVFeedbackStatus, expected);
    TZAVFeedbackParam param = Report(files);
    // The row has no column for the text, so the expected status is what tells this test to blank
    // it.
    if (expected == EZAVFeedbackStatus::EmptyContent)
        param.content = QStringLiteral(" \t ");
    QList<TZAVUploadFile> read;
    QCOMPARE(TZAVFeedbackImpl::Check(param, read), expected);
}

void TestZAVUpload::acceptedReportsAreAnnounced()
{
    TZAVFeedbackImpl feedback;
    QSignalSpy states(&feedback, &TZAVFeedbackImpl::SigStateChanged);
    QCOMPARE(feedback.ReportFeedback(Report()), EZAVFeedbackStatus::Accepted);
    QCOMPARE(feedback.ReportFeedback(Report()), EZAVFeedbackStatus::Accepted);
    QTRY_COMPARE(states.size(), 2);
    // The two uploads run side by side and may end in either order, so the numbers are sorted
    // before they are compared. A new object counts from 1.
    QList<int> ids{states.at(0).at(0).toInt(), states.at(1).at(0).toInt()};
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (QList<int>{1, 2}));
    QCOMPARE(states.at(0).at(1).value<EZAVUploadStatus>(), EZAVUploadStatus::Finished);
}

void TestZAVUpload::collect_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

void TestZAVUpload::collect()
{
    QFETCH(int, count);
    QList<TZAVCollectParam> records;
    for (int i = 0; i < count; ++i) {
        TZAVCollectParam record;
        record.type = QStringLiteral("t%1").arg(i);
        // The second record has a null target code, to show that an unset field is still sent.
        record.targetIsliCode = i == 1 ? QString() : QStringLiteral("isli");
        record.nodeDescription = QStringLiteral("node");
        records.append(record);
    }
    // A single record goes through the overload that takes one. The list overload serves the other
    // rows, and an empty list still sends one request with an empty array.
    if (count == 1)
        QCOMPARE(TZAVCollect::ReportCollect(records.first()), EZAVCollectStatus::Started);
    else
        QCOMPARE(TZAVCollect::ReportCollect(records), EZAVCollectStatus::Started);
    QTRY_COMPARE(m_fakes.Requests(QLatin1String(kCollect)).size(), 1);
    const QJsonObject request = m_fakes.Requests(QLatin1String(kCollect)).first().toObject();
    const QJsonObject checks = request.value(QLatin1String("checks")).toObject();
    QVERIFY(checks.value(QLatin1String("stringRecords")).toBool());
    const QJsonArray sent = checks.value(QLatin1String("records")).toArray();
    QCOMPARE(sent.size(), count);
    for (int i = 0; i < count; ++i) {
        const QJsonObject object = sent.at(i).toObject();
        QCOMPARE(object.value(QLatin1String("type")).toString(), QStringLiteral("t%1").arg(i));
        const QJsonObject data = object.value(QLatin1String("data")).toObject();
        // The number of keys is the same for the record whose target code is null, so unset fields
        // aren't left out.
        QCOMPARE(data.keys().size(), 11);
        QCOMPARE(data.value(QLatin1String("node")).toObject().value(QLatin1String("description")).toString(),
                 QStringLiteral("node"));
        // toString returns "x" if the key is missing or isn't a string, so the null code has to
        // arrive as an empty string to pass.
        QCOMPARE(data.value(QLatin1String("target"))
                     .toObject()
                     .value(QLatin1String("isli_code"))
                     .toString(QStringLiteral("x")),
                 records.at(i).targetIsliCode);
    }
    QCOMPARE(request.value(QLatin1String("headers")).toObject().value(QLatin1String("content-type")).toString(),
             QStringLiteral("application/json"));
}

void TestZAVUpload::collectStatuses_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<EZAVUploadStatus>("expected");
    QTest::newRow("200") << 200 << EZAVUploadStatus::Finished;
    // Just 200 counts as success; other 2xx codes are answers, but not an acceptance, and so not a
    // network error either.
    QTest::newRow("201") << 201 << EZAVUploadStatus::NotAccepted;
    QTest::newRow("204") << 204 << EZAVUploadStatus::NotAccepted;
}

void TestZAVUpload::collectStatuses()
{
    QFETCH(int, status);
    QFETCH(EZAVUploadStatus, expected);
    QVERIFY(
        m_fakes.AddRule(QStringLiteral(R"({"path": "/collect/isli_fullflow", "status": %1})").arg(status).toUtf8()));
    TZAVUpload upload;
    QSignalSpy states(&upload, &TZAVUpload::SigStateChanged);
    // CreateTask gets the address of its data along with a type that says what it points to: a
    // list of records for Collect, a TZAVFeedbackParam for Feedback. The two must match.
    QList<TZAVCollectParam> records{TZAVCollectParam()};
    // An address ending in "/" keeps it: the path begins with two slashes.
    const int id = upload.CreateTask(m_fakes.BaseUrl(QStringLiteral("collect")) + QStringLiteral("/isli_fullflow"),
                                     TZAVUpload::Collect, &records, 0);
    QVERIFY(upload.StartTask(id));
    QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty(), 20000);
    QCOMPARE(states.last().at(1).value<EZAVUploadStatus>(), expected);

    TZAVRegedit::BeginGroup(QStringLiteral("Common"));
    TZAVRegedit::SetValue(QStringLiteral("CollectServerUrl"),
                          QString(m_fakes.BaseUrl(QStringLiteral("collect")) + QLatin1Char('/')));
    TZAVRegedit::EndGroup();
    TZAVCollect::ReportCollect(records);
    // Counts on the path with two slashes, so the request made through CreateTask above isn't
    // included, and the status rule doesn't match it.
    QTRY_COMPARE(m_fakes.Requests(QStringLiteral("/collect//isli_fullflow")).size(), 1);
    // Takes the extra slash out of the shared setting again for the tests that follow.
    PointCommonAddressesAt(m_fakes);
}

void TestZAVUpload::managerResults()
{
    TZAVUpload upload;
    TZAVFeedbackParam param = Report();
    // No data gives -2 and the type None gives -3. The refused calls use up no number, as the
    // first accepted task below still gets 1.
    QCOMPARE(upload.CreateTask(QStringLiteral("http://127.0.0.1:1/x"), TZAVUpload::Feedback, nullptr, 0), -2);
    QCOMPARE(upload.CreateTask(QStringLiteral("http://127.0.0.1:1/x"), TZAVUpload::None, &param, 0), -3);
    QCOMPARE(upload.CreateTask(QStringLiteral("http://127.0.0.1:1/x"), static_cast<TZAVUpload::TaskType>(7), &param, 0),
             8392196);
    QCOMPARE(upload.CreateTask(QStringLiteral("http://127.0.0.1:1/x"), TZAVUpload::Feedback, &param, 0), 1);
    QCOMPARE(upload.CreateTask(QStringLiteral("http://127.0.0.1:1/x"), TZAVUpload::Feedback, &param, 0), 2);
    QCOMPARE(upload.CreateTask(QStringLiteral("http://127.0.0.1:1/x"), TZAVUpload::Feedback, &param, 0), 3);
    QVERIFY(!upload.StartTask(9));
    // Pausing succeeds for tasks that were never started, both for the whole manager and for one
    // number.
    QVERIFY(upload.PauseTask());
    QVERIFY(upload.PauseTask(1));
    QVERIFY(upload.RemoveAllTask());
    QVERIFY(!upload.StartTask(1) && !upload.StartTask(2) && !upload.StartTask(3));
    // The first call took the tasks out, and with none left the answer is false.
    QVERIFY(!upload.RemoveAllTask());
    QVERIFY(upload.GetCookiesJar() != nullptr);
}

void TestZAVUpload::managerAggregatesAndDrops()
{
    TZAVUploadImpl manager;
    QSignalSpy states(&manager, &TZAVUploadImpl::SigStateChanged);
    using TAllProgress = void (TZAVUploadImpl::*)(qint64, qint64);
    // SigProgressChanged is overloaded; the cast picks the form with two arguments, which carries
    // the sums over the tasks.
    QSignalSpy all(&manager, static_cast<TAllProgress>(&TZAVUploadImpl::SigProgressChanged));
    auto* a = new TSilentTask;
    auto* b = new TSilentTask;
    auto* c = new TSilentTask;
    QCOMPARE(manager.AddTask(a), 1);
    QCOMPARE(manager.AddTask(b), 2);
    QCOMPARE(manager.AddTask(c), 3);
    // The totals are added up over the tasks: 100 + 300 = 400. The signals arrive directly, so the
    // spy can be read without an event loop.
    a->Progress(10, 100);
    b->Progress(30, 300);
    QCOMPARE(all.last().at(1).toLongLong(), qint64(400));
    // A network error takes the task and its 100 bytes out of the sums, so after b's next report
    // they are 60 of 300. SendFailed reaches the spy too but leaves c in the manager.
    a->Say(EZAVUploadStatus::NetworkError);
    c->Say(EZAVUploadStatus::SendFailed);
    b->Progress(60, 300);
    QCOMPARE(all.last().at(1).toLongLong(), qint64(300));
    QCOMPARE(all.last().at(0).toLongLong(), qint64(60));
    b->Say(EZAVUploadStatus::NotAccepted);
    QCOMPARE(states.size(), 3);
    QCOMPARE(states.at(0).at(1).value<EZAVUploadStatus>(), EZAVUploadStatus::NetworkError);
    QCOMPARE(states.at(1).at(1).value<EZAVUploadStatus>(), EZAVUploadStatus::SendFailed);
    QCOMPARE(states.at(2).at(1).value<EZAVUploadStatus>(), EZAVUploadStatus::NotAccepted);
    QVERIFY(manager.StartTask(3)); // 6 keeps its entry
    QVERIFY(!manager.StartTask(1));
    QVERIFY(manager.RemoveTask(3));
    // A removed task is no longer listened to, so the last sum stays 300 and doesn't become 305. c
    // is used after its removal here, so RemoveTask must not delete the task at once.
    c->Progress(5, 5);
    QCOMPARE(all.last().at(1).toLongLong(), qint64(300));
    auto* d = new TSilentTask;
    // Numbers of finished or removed tasks aren't given out again.
    QCOMPARE(manager.AddTask(d), 4);
    d->Progress(1, 7);
    // b left the sums with NotAccepted, so d's 7 bytes are the whole total.
    QCOMPARE(all.last().at(1).toLongLong(), qint64(7));
}

void TestZAVUpload::afterRelease()
{
    TZAVSupport::Release();
    // A second Release must do no harm.
    TZAVSupport::Release();
    QCOMPARE(TZAVFeedback::Instance().ReportFeedback(Report()), EZAVFeedbackStatus::Unavailable);
    QList<TZAVCollectParam> records;
    // The list is empty, which collect shows to be a valid upload, so the refusal comes from the
    // release and not from the data.
    QCOMPARE(TZAVCollect::ReportCollect(records), EZAVCollectStatus::Unavailable);
    // Gives a request sent by mistake time to arrive before the counts are read.
    QTest::qWait(200);
    QCOMPARE(m_fakes.Requests(QLatin1String(kFeedback)).size(), 0);
    QCOMPARE(m_fakes.Requests(QLatin1String(kCollect)).size(), 0);
}

QTEST_GUILESS_MAIN(TestZAVUpload)
#include "TestZAVUpload.moc"
