/*
 * Runs TZAVDeviceProcessor against a fake hub that answers from a table of pens, and checks the
 * parsing of info blocks and event records on its own. A device test fills the table, calls
 * StartHub, then Init, and watches the processor's signals with spies. The hub sees later changes
 * of the table, which lets a test plug in or replace a pen while everything runs. Hub events
 * arrive through the event loop, so those checks wait instead of comparing at once.
 */
#include "tests/device/TFakeDeviceHub.h"
#include "tests/device/TFakePenTable.h"

#include "app/TCustomEvent.h"
#include "device/TDeviceEventRecord.h"
#include "device/TDeviceInfo.h"
#include "device/TZAVDeviceProcessor.h"

#include <QtTest>

#include <cstring>

namespace {

const std::string kPenE = "ZAV3705000001";
const std::string kPenF = "ZAV3716000002";
const std::string kPenG = "ZAV3720000003";
const std::string kCode("\x04\x62\xD5\x3C\x88\xD8\x8C", 7);

} // namespace

class TestZAVDeviceProcessor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void revision_data();
    void revision();
    void infoBlockFields();
    void eventRecordBytes_data();
    void eventRecordBytes();
    void initOpensTheListedDevices();
    void invalidDevicesAreNotOpened();
    void deviceEventsArePassedOn();
    void reopeningADriveKeepsTheNewerRecord();

private:
    void StartHub();

    // Its handler comes from m_pens, so cleanup drops the hub before the next init replaces the
    // table.
    std::unique_ptr<TFakeDeviceHub> m_hub;
    std::unique_ptr<TFakePenTable> m_pens;
    std::unique_ptr<TZAVDeviceProcessor> m_processor;
};

void TestZAVDeviceProcessor::init()
{
    m_pens = std::make_unique<TFakePenTable>();
    m_processor = std::make_unique<TZAVDeviceProcessor>();
}

// The processor is shut down while the hub can still answer. Uninit also has to cope with tests
// that never called Init.
void TestZAVDeviceProcessor::cleanup()
{
    m_processor->Uninit();
    m_processor.reset();
    m_hub.reset();
}

void TestZAVDeviceProcessor::StartHub()
{
    m_hub = TFakeDeviceHub::StartServing(m_pens->Handler());
    QVERIFY(m_hub);
}

// The version is split at ';'. An entry with "svn" in any case wins, otherwise the first entry
// counts; the text between its first and second colon, in lower case, is the revision. Without a
// colon the result is empty, which makes a device invalid.
void TestZAVDeviceProcessor::revision_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("revision");

    QTest::newRow("svn entry") << QStringLiteral("V2.1 svn:4321;release") << QStringLiteral("4321");
    QTest::newRow("upper case") << QStringLiteral("Build SVN:AbC12;x") << QStringLiteral("abc12");
    QTest::newRow("no svn: first entry") << QStringLiteral("rev:77;svm:1") << QStringLiteral("77");
    QTest::newRow("second colon ends it") << QStringLiteral("svn:12:34") << QStringLiteral("12");
    // Only the ends of the whole version are trimmed, so the two blanks before the ';' survive in
    // the result.
    QTest::newRow("trimmed before the cut") << QStringLiteral("  svn:99  ;x") << QStringLiteral("99  ");
    QTest::newRow("no colon") << QStringLiteral("V2.1 release") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestZAVDeviceProcessor::revision()
{
    QFETCH(QString, version);
    QFETCH(QString, revision);
    QCOMPARE(TDeviceInfo::RevisionOf(version), revision);
}

void TestZAVDeviceProcessor::infoBlockFields()
{
    TFakePenTable::TPen pen;
    pen.serial = kPenE;
    std::vector<std::uint8_t> block = TFakePenTable::InfoBlock(pen);
    TDeviceInfo info = TDeviceInfo::FromInfoBlock(block.data());
    QCOMPARE(info.kind, 1);
    QCOMPARE(info.serial, QString::fromStdString(kPenE));
    QCOMPARE(info.model, QStringLiteral("ZAV-3705"));
    QCOMPARE(info.modelName, info.model);
    QCOMPARE(info.firmwareNumber, QStringLiteral("0102a0ff"));
    QCOMPARE(info.identifier.size(), 16);
    QCOMPARE(quint8(info.identifier.at(15)), quint8(0xAF));
    QCOMPARE(info.revision, QStringLiteral("4321"));
    QCOMPARE(info.storagePath, QStringLiteral("E:\\Books"));
    QCOMPARE(info.mediaFormat, 2);
    QCOMPARE(info.audioChannels, 2);
    QCOMPARE(info.sampleRate, 44100);
    QCOMPARE(info.bitRate, 128);
    // The info block carries no drive letter, so a freshly parsed record is not valid until the
    // caller sets one.
    QVERIFY(!info.IsValid()); // no drive yet
    info.drive = 'E';
    QVERIFY(info.IsValid());

    // Kinds and formats outside their tables read as 0; a text that fills its field stays inside it.
    const std::int32_t kind = 4, format = 4;
    std::memcpy(&block[0], &kind, 4);
    std::memcpy(&block[752], &format, 4);
    // All 32 bytes of the model field are filled and no zero closes it; the reader has to stop at
    // the field's size and not run on into the next field.
    std::memset(&block[36], 'M', 32);
    info = TDeviceInfo::FromInfoBlock(block.data());
    QCOMPARE(info.kind, 0);
    QCOMPARE(info.mediaFormat, 3);
    QCOMPARE(info.model, QString(32, QLatin1Char('M')));
}

// A record is a 12-byte head and the payload, and the length in the head must match exactly. The
// code record has 12 + 7 = 19 bytes, so cutting it to 18 or adding one byte makes it invalid.
void TestZAVDeviceProcessor::eventRecordBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");

    TDeviceEventRecord code;
    code.type = TDeviceEventRecord::CodeRead;
    code.handle = 'E';
    code.payload = QByteArray::fromStdString(kCode);
    QTest::newRow("code read") << code.ToBytes() << true;
    QTest::newRow("arrival") << TDeviceEventRecord{TDeviceEventRecord::Arrival, 'E', QByteArray()}.ToBytes() << true;
    QTest::newRow("11 bytes") << QByteArray(11, '\0') << false;
    QTest::newRow("length too long") << code.ToBytes().left(18) << false;
    QTest::newRow("length too short") << code.ToBytes() + 'x' << false;
}

void TestZAVDeviceProcessor::eventRecordBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    TDeviceEventRecord record;
    QCOMPARE(TDeviceEventRecord::FromBytes(bytes, &record), valid);
    if (valid)
        QCOMPARE(record.ToBytes(), bytes);

    // The processor passes on valid records only.
    QSignalSpy passed(m_processor.get(), &TZAVDeviceProcessor::DeviceEvent);
    // Created with new because postEvent takes ownership and the event loop deletes it after
    // delivery.
    auto* event = new TCustomEvent(TZAVDeviceProcessor::DeviceEventType);
    event->SetData(bytes);
    QCoreApplication::postEvent(m_processor.get(), event);
    QCoreApplication::processEvents();
    // The arrival row is valid but still gives no signal: no hub runs here, so the pen on that
    // drive cannot be opened. The type is looked at only for valid records.
    QCOMPARE(passed.count(), valid && record.type == TDeviceEventRecord::CodeRead ? 1 : 0);
}

void TestZAVDeviceProcessor::initOpensTheListedDevices()
{
    m_pens->Add({kPenF, 'F'});
    m_pens->Add({kPenE, 'E'});
    m_pens->Add({kPenG, 'G'});
    // Three pens are in the table but the list result is 2, so only the first two added are opened
    // and 'G' stays unknown.
    m_pens->SetListResult(2);
    StartHub();
    QSignalSpy done(m_processor.get(), &TZAVDeviceProcessor::InitDone);
    m_processor->Init();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toInt(), 0);
    QVERIFY(m_processor->IsInited());
    QList<int> handles;
    QCOMPARE(m_processor->GetDeviceHandles(&handles), 2);
    // The handles are the drive letters in rising order, not in the order of the list.
    QCOMPARE(handles, (QList<int>{'E', 'F'}));
    TDeviceInfo info;
    QCOMPARE(m_processor->GetDeviceInfo('F', &info), 0);
    QCOMPARE(info.serial, QString::fromStdString(kPenF));
    QCOMPARE(m_processor->GetDeviceInfo('G', &info), -1);

    // A second Init must report success again without asking the hub anything, so the number of
    // requests may not change.
    const std::size_t requests = m_hub->Requests().size();
    m_processor->Init();
    QCOMPARE(done.count(), 2);
    QCOMPARE(done.at(1).at(0).toInt(), 0);
    QCOMPARE(m_hub->Requests().size(), requests);

    QSignalSpy undone(m_processor.get(), &TZAVDeviceProcessor::UninitDone);
    m_processor->Uninit();
    QCOMPARE(undone.count(), 1);
    QVERIFY(!m_processor->IsInited());
    QCOMPARE(m_processor->GetDeviceHandles(&handles), 0);
}

// One pen has a version without a colon and so no revision, the other a kind outside the table,
// which reads as 0. Init still succeeds: devices that fail to open do not keep the processor from
// starting.
void TestZAVDeviceProcessor::invalidDevicesAreNotOpened()
{
    TFakePenTable::TPen noRevision{kPenE, 'E'};
    noRevision.version = "V2.1 release";
    TFakePenTable::TPen noKind{kPenF, 'F'};
    noKind.kind = 7;
    m_pens->Add(noRevision);
    m_pens->Add(noKind);
    StartHub();
    m_processor->Init();
    QList<int> handles;
    QCOMPARE(m_processor->GetDeviceHandles(&handles), 0);
    QVERIFY(m_processor->IsInited());
    QVERIFY(!m_processor->OpenDevice(QStringLiteral("ZAV0000000000")));
    QVERIFY(!m_processor->OpenDeviceByDrive('Q'));
}

void TestZAVDeviceProcessor::deviceEventsArePassedOn()
{
    m_pens->Add({kPenE, 'E'});
    StartHub();
    m_processor->Init();
    QSignalSpy passed(m_processor.get(), &TZAVDeviceProcessor::DeviceEvent);
    // The first code read that passes shows the link is up; everything before it may be lost.
    for (int i = 0; i < 30 && passed.isEmpty(); ++i) {
        m_hub->Publish(TFakeDeviceHub::DeviceEvent(2, 'E', kPenE, kCode));
        passed.wait(300);
    }
    QVERIFY(!passed.isEmpty());
    // A removal of a drive nobody opened is passed on: once it came, nothing sent before is on its way.
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(1, 'M', "ZAV0000000007", "ZAV0000000007"));
    QTRY_VERIFY_WITH_TIMEOUT(!passed.isEmpty() && RecordOf(passed.last()).handle == 'M', 5000);
    passed.clear();

    // The pen must be in the table before its arrival is published, because the processor asks the
    // hub about the pen before it passes the arrival on.
    m_pens->Add({kPenF, 'F'});
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(0, 'H', "ZAV0000000009", "ZAV0000000009")); // serial unknown
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(3, 'E', kPenE, std::string(1, '\x02')));    // status: dropped
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(0, 'F', kPenF, kPenF));
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(1, 'K', "ZAV0000000008", "ZAV0000000008")); // never opened
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(1, 'E', kPenE, kPenE));
    // Five events go out and three come through: the arrival on F and the removals on K and E. The
    // unknown pen on H and the status event are dropped, and the order of the rest is kept.
    QTRY_COMPARE_WITH_TIMEOUT(passed.count(), 3, 5000);

    const TDeviceEventRecord arrival = RecordOf(passed.at(0));
    QCOMPARE(arrival.type, std::int32_t(TDeviceEventRecord::Arrival));
    QCOMPARE(arrival.handle, std::int32_t('F'));
    // The hub sent the serial along with the arrival, but the record passed on has no payload.
    QVERIFY(arrival.payload.isEmpty());
    QCOMPARE(RecordOf(passed.at(1)).handle, std::int32_t('K'));
    QCOMPARE(RecordOf(passed.at(2)).type, std::int32_t(TDeviceEventRecord::Removal));
    QList<int> handles;
    m_processor->GetDeviceHandles(&handles);
    // The removal closed E and the arrival opened F, so the list of open devices follows the
    // events without a new Init.
    QCOMPARE(handles, QList<int>{'F'});

    // The new pen's codes are enabled by its opening.
    m_hub->Publish(TFakeDeviceHub::DeviceEvent(2, 'F', kPenF, kCode));
    QTRY_COMPARE_WITH_TIMEOUT(passed.count(), 4, 5000);
    const TDeviceEventRecord code = RecordOf(passed.at(3));
    QCOMPARE(code.type, std::int32_t(TDeviceEventRecord::CodeRead));
    QCOMPARE(code.payload, QByteArray::fromStdString(kCode));
}

void TestZAVDeviceProcessor::reopeningADriveKeepsTheNewerRecord()
{
    m_pens->Add({kPenE, 'E'});
    StartHub();
    m_processor->Init();
    // Same serial and drive with another model: opening again must read the pen afresh and replace
    // the record on 'E', not add a second one.
    TFakePenTable::TPen replaced{kPenE, 'E'};
    replaced.model = "ZAV-3890";
    m_pens->Add(replaced);
    QVERIFY(m_processor->OpenDevice(QString::fromStdString(kPenE)));
    QList<int> handles;
    QCOMPARE(m_processor->GetDeviceHandles(&handles), 1);
    TDeviceInfo info;
    m_processor->GetDeviceInfo('E', &info);
    QCOMPARE(info.model, QStringLiteral("ZAV-3890"));
}

// The spies and timed checks need a running event loop but no windows.
QTEST_GUILESS_MAIN(TestZAVDeviceProcessor)
#include "TestZAVDeviceProcessor.moc"
