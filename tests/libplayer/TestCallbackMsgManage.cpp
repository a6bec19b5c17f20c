// The process-wide receiver table; also run under AddressSanitizer.
#include "libplayer/IMediaPlayer.h"
#include "libplayer/TCallbackMsgManage.h"

#include <QPointer>
#include <QVariant>
#include <QtTest>
#include <functional>

using libplayer::TCallbackMsgManage;

namespace {

// The arguments of one delivered call, kept as they came so that an invalid variant can be told
// from a zero.
struct TMessage {
    int type;
    QVariant data;
    int ntype;
};

} // namespace

// A host receiver with two slots of the callback's form and an optional action on delivery.
class TReceiver : public QObject
{
    Q_OBJECT
public:
    // One list for each slot, so a test can see which slot name the table called.
    QList<TMessage> first;
    QList<TMessage> second;
    std::function<void()> onMessage;

public slots:
    void OnReceiveMsg(int nMsgType, QVariant data, int ntype)
    {
        // Recorded before the action runs, so the message counts even if the action unregisters
        // this receiver.
        first.append({nMsgType, data, ntype});
        if (onMessage)
            onMessage();
    }
    void OnVideoReceiveMsg(int nMsgType, QVariant data, int ntype) { second.append({nMsgType, data, ntype}); }
};

class TestCallbackMsgManage : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void nullArgumentsAndUnknownReceivers();
    void registeringTwiceKeepsTheLastName();
    void everyReceiverGetsEveryMessage_data();
    void everyReceiverGetsEveryMessage();
    void receiverWithoutTheSlotIsSkipped();
    void deletedReceiverIsSkipped();
    void slotUnregisteringItselfDuringNotify();
    void slotDeletingAnotherReceiverDuringNotify();

private:
    // There is one table for the whole process, so a registration left behind would carry over
    // into the next test.
    TCallbackMsgManage* Table() { return TCallbackMsgManage::Instance(); }
    QList<QObject*> m_registered;
};

// Qt Test calls this after each test function, also after a failed one. The listed receivers were
// locals and are already destroyed by then, so their pointers serve only as keys. Unregister()
// returning false for them is accepted.
void TestCallbackMsgManage::cleanup()
{
    for (QObject* receiver : qAsConst(m_registered))
        Table()->Unregister(receiver);
    m_registered.clear();
}

void TestCallbackMsgManage::nullArgumentsAndUnknownReceivers()
{
    TReceiver receiver;
    QVERIFY(!Table()->Register(nullptr, "OnReceiveMsg"));
    QVERIFY(!Table()->Register(&receiver, nullptr));
    // The refused registration above must have left no entry behind.
    QVERIFY(!Table()->Unregister(&receiver));
    QVERIFY(!Table()->Unregister(nullptr));
    Table()->Notify(ENT_Play_Next, QVariant(), 0);
    QVERIFY(receiver.first.isEmpty());
}

void TestCallbackMsgManage::registeringTwiceKeepsTheLastName()
{
    TReceiver receiver;
    QVERIFY(Table()->Register(&receiver, "OnReceiveMsg"));
    // A receiver has one entry: registering again succeeds and replaces the slot name, so one
    // message gives one call, to the second slot. For the same reason a single Unregister()
    // removes it and the next returns false.
    QVERIFY(Table()->Register(&receiver, "OnVideoReceiveMsg"));
    m_registered << &receiver;
    Table()->Notify(ENT_Play_State_Change, 2, 1);
    QCOMPARE(receiver.first.size(), 0);
    QCOMPARE(receiver.second.size(), 1);
    QVERIFY(Table()->Unregister(&receiver));
    QVERIFY(!Table()->Unregister(&receiver));
}

void TestCallbackMsgManage::everyReceiverGetsEveryMessage_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<int>("ntype");
    // The rows cover messages with and without data, and both values of ntype.
    QTest::newRow("full screen") << int(ENT_Screen_Mode_Change) << QVariant(1) << 1;
    QTest::newRow("normal") << int(ENT_Screen_Mode_Change) << QVariant(0) << 1;
    QTest::newRow("prev") << int(ENT_Play_Prev) << QVariant() << 0;
    QTest::newRow("next") << int(ENT_Play_Next) << QVariant() << 1;
    QTest::newRow("playing") << int(ENT_Play_State_Change) << QVariant(1) << 0;
    QTest::newRow("end of media") << int(ENT_Play_State_Change) << QVariant(2) << 1;
}

void TestCallbackMsgManage::everyReceiverGetsEveryMessage()
{
    QFETCH(int, type);
    QFETCH(QVariant, data);
    QFETCH(int, ntype);
    TReceiver audio;
    TReceiver video;
    QVERIFY(Table()->Register(&audio, "OnReceiveMsg"));
    QVERIFY(Table()->Register(&video, "OnVideoReceiveMsg"));
    m_registered << &audio << &video;

    Table()->Notify(type, data, ntype);
    for (const QList<TMessage>& got : {audio.first, video.second}) {
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].type, type);
        QCOMPARE(got[0].ntype, ntype);
        // A message without data must arrive as an invalid variant, not as 0.
        QCOMPARE(got[0].data.isValid(), data.isValid());
        if (data.isValid()) {
            // The type is checked apart because comparing variants may convert between types.
            QCOMPARE(got[0].data.userType(), int(QMetaType::Int));
            QCOMPARE(got[0].data, data);
        }
    }
}

void TestCallbackMsgManage::receiverWithoutTheSlotIsSkipped()
{
    TReceiver before;
    TReceiver lacking;
    TReceiver after;
    QVERIFY(Table()->Register(&before, "OnReceiveMsg"));
    // Register() does not check that the slot exists; the failure shows only when a message is
    // delivered.
    QVERIFY(Table()->Register(&lacking, "OnNoSuchSlot"));
    QVERIFY(Table()->Register(&after, "OnReceiveMsg"));
    // Receivers registered before and after the lacking one must both be served, so one failed
    // call may not end the delivery.
    m_registered << &before << &lacking << &after;
    // Besides silencing the warning, this makes the test fail if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No such method.*OnNoSuchSlot")));
    Table()->Notify(ENT_Play_Prev, QVariant(), 0);
    QCOMPARE(before.first.size(), 1);
    QCOMPARE(after.first.size(), 1);
    QVERIFY(lacking.first.isEmpty() && lacking.second.isEmpty());
}

void TestCallbackMsgManage::deletedReceiverIsSkipped()
{
    TReceiver survivor;
    auto* gone = new TReceiver;
    QVERIFY(Table()->Register(gone, "OnReceiveMsg"));
    QVERIFY(Table()->Register(&survivor, "OnReceiveMsg"));
    m_registered << &survivor;
    // Deleted while still registered, so the table has to notice by itself that the receiver is
    // gone.
    delete gone;
    Table()->Notify(ENT_Play_Next, QVariant(), 1);
    QCOMPARE(survivor.first.size(), 1);
    // The stale entry is not a registration any more.
    QVERIFY(!Table()->Unregister(gone));
}

void TestCallbackMsgManage::slotUnregisteringItselfDuringNotify()
{
    TReceiver leaving;
    TReceiver other;
    // Changes the table from within a delivery that is still going through it.
    leaving.onMessage = [&]() { QVERIFY(Table()->Unregister(&leaving)); };
    QVERIFY(Table()->Register(&leaving, "OnReceiveMsg"));
    QVERIFY(Table()->Register(&other, "OnVideoReceiveMsg"));
    m_registered << &other;
    Table()->Notify(ENT_Play_State_Change, 1, 0);
    // The first message reaches both receivers and the second only the one that stayed, hence
    // counts of 1 and 2.
    Table()->Notify(ENT_Play_State_Change, 0, 0);
    QCOMPARE(leaving.first.size(), 1);
    QCOMPARE(other.second.size(), 2);
}

void TestCallbackMsgManage::slotDeletingAnotherReceiverDuringNotify()
{
    // Whichever of the two the table reaches first, the deleted one is never called afterwards.
    QPointer<TReceiver> a = new TReceiver;
    // A QPointer turns null when its object is deleted, which shows later which of the two
    // survived.
    QPointer<TReceiver> b = new TReceiver;
    int calls = 0;
    a->onMessage = [&]() {
        ++calls;
        delete b.data();
    };
    b->onMessage = [&]() {
        ++calls;
        delete a.data();
    };
    QVERIFY(Table()->Register(a, "OnReceiveMsg"));
    QVERIFY(Table()->Register(b, "OnReceiveMsg"));
    Table()->Notify(ENT_Play_Next, QVariant(), 0);
    QCOMPARE(calls, 1);
    // For two booleans != means that exactly one is true: one receiver was deleted and the other
    // lived on.
    QVERIFY(a.isNull() != b.isNull());
    // One of the two pointers is already null, and deleting null does nothing.
    delete a.data();
    delete b.data();
    // Neither receiver was unregistered, so this message meets two entries whose objects are gone,
    // and the count must stay at 1.
    Table()->Notify(ENT_Play_Next, QVariant(), 0);
    QCOMPARE(calls, 1);
}

QTEST_GUILESS_MAIN(TestCallbackMsgManage)
#include "TestCallbackMsgManage.moc"
