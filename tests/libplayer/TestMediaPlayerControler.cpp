// The playback controller over recording fakes of the widget and the IO players.
#include "libplayer/IMediaPlayer.h"
#include "libplayer/TBasePlayerInterface.h"
#include "libplayer/TCallbackMsgManage.h"
#include "libplayer/TIOPlayer.h"
#include "libplayer/TMediaPlayerControler.h"

#include <QStringList>
#include <QWidget>
#include <QtTest>

using libplayer::TMediaPlayerControler;

namespace {

// Tests the controller with no engine or network by writing down everything it does. A test acts
// from both sides: it calls Play, Pause or Stop, and it emits the signals that a player or the
// widget would send. The controller's answers end up in three logs: calls on the widget, calls on
// the two players, and messages to the host through the callback registry. TRig wires the pieces
// together anew for each test. Most checks compare a whole log, so the order of calls and the
// absence of extra ones count too, and logs are often cleared just before the step under test.
class TRecordingWidget : public libplayer::TBasePlayerInterface
{
public:
    TRecordingWidget(QWidget* parent, int mode) : TBasePlayerInterface(parent, 0, mode) {}
    // One entry per call, a label and the argument. Booleans appear as 1 or 0, positions in
    // milliseconds and durations in seconds.
    QStringList calls;

    void CreateWidgets() override {}
    void CreateToolBar() override {}
    void LayoutWidgets() override {}
    void ConnectSignals() override {}
    void SetPosition(qint64 positionMs) override { calls << QStringLiteral("position %1").arg(positionMs); }
    void SetDuration(qint64 seconds) override { calls << QStringLiteral("duration %1").arg(seconds); }
    void Reserved(int) override {}
    void SetPlayingState(bool started) override { calls << QStringLiteral("playing %1").arg(started); }
    AV::VideoRenderer* GetRenderer() override { return nullptr; }
    void SetPrevEnabled(bool enabled) override { calls << QStringLiteral("prev enabled %1").arg(enabled); }
    void SetNextEnabled(bool enabled) override { calls << QStringLiteral("next enabled %1").arg(enabled); }
    void EnablePrevNext(bool enabled) override { calls << QStringLiteral("prevnext %1").arg(enabled); }
    void ShowLoading(bool loading) override { calls << QStringLiteral("loading %1").arg(loading); }
    void ShowError(const QString& text) override { calls << QStringLiteral("error ") + text; }
    void SetControlsEnabled(bool enabled) override { calls << QStringLiteral("controls %1").arg(enabled); }
    void TogglePlay() override {}
    void SetPlaying(bool) override {}
};

// Both players write to the same list, each entry starting with the player's name, so the order of
// calls across the two can be checked. The base class gets null for both its input and its engine,
// as no media is opened.
class TRecordingIOPlayer : public libplayer::TIOPlayer
{
public:
    explicit TRecordingIOPlayer(QStringList* calls, const QString& name)
        : TIOPlayer(nullptr, nullptr), m_calls(calls), m_name(name)
    {
    }
    void Play(const QString& filePath, const QString&, const QString&, const qint64& size) override
    {
        *m_calls << m_name + QStringLiteral(" play ") + filePath + QStringLiteral(" %1").arg(size);
    }
    void Pause() override { *m_calls << m_name + QStringLiteral(" pause"); }
    void Stop() override { *m_calls << m_name + QStringLiteral(" stop"); }
    using TIOPlayer::sigDurationChanged;

private:
    // Not owned: it points to the rig's list, which must outlive the player's last call.
    QStringList* m_calls;
    QString m_name;
};

class TReceiver : public QObject
{
    Q_OBJECT
public:
    QStringList messages;
public slots:
    // TRig registers this slot by its name in a string. Renaming it means changing that string as
    // well, which the compiler does not check.
    void OnReceiveMsg(int type, QVariant data, int ntype)
    {
        // A message becomes "type data ntype", with "-" where no data was sent: "1 - 1" is type 1
        // without data and ntype 1.
        messages << QStringLiteral("%1 %2 %3")
                        .arg(type)
                        .arg(data.isValid() ? data.toString() : QStringLiteral("-"))
                        .arg(ntype);
    }
};

// The order of the members matters, as they are built from top to bottom and destroyed in reverse.
// The widget is a child of parent but is held by value, so it must be destroyed first, or parent
// would try to delete it. The controller comes after the widget, the log and the players it works
// with.
struct TRig {
    explicit TRig(int mode = 0)
        : widget(&parent, mode), local(new TRecordingIOPlayer(&io, QStringLiteral("local"))),
          network(new TRecordingIOPlayer(&io, QStringLiteral("network"))), controler(&widget, local, network)
    {
        libplayer::TCallbackMsgManage::Instance()->Register(&receiver, "OnReceiveMsg");
    }
    // The registry is shared and outlives the rig. A receiver left in it would be a dangling
    // pointer when the next test sends a message.
    ~TRig() { libplayer::TCallbackMsgManage::Instance()->Unregister(&receiver); }
    QWidget parent;
    TRecordingWidget widget;
    QStringList io;
    // Handed to the controller as a plain pointer and kept here so that tests can emit its
    // signals. The rig itself does not delete it.
    TRecordingIOPlayer* local;
    TRecordingIOPlayer* network;
    TMediaPlayerControler controler;
    TReceiver receiver;
};

} // namespace

class TestMediaPlayerControler : public QObject
{
    Q_OBJECT
private slots:
    void durationShown_data();
    void durationShown();
    void secondDurationShiftsPositions();
    void endOfMediaSendsOneMessage_data();
    void endOfMediaSendsOneMessage();
    void invalidMediaEndsWithAnError_data();
    void invalidMediaEndsWithAnError();
    void stopBeforeAnyPlay();
    void firstLocalPlayDisablesPrevAndNext();
    void pathsPickTheirPlayer_data();
    void pathsPickTheirPlayer();
    void loadingStartedAndError();
    void widgetRequestsBecomeMessages();
    void pauseReachesTheCurrentPlayer();
};

void TestMediaPlayerControler::durationShown_data()
{
    QTest::addColumn<qint64>("overrideMs");
    QTest::addColumn<qint64>("reported");
    QTest::addColumn<QString>("shown");
    // A given override wins over the length the player reports: 90000 ms are shown as 90 s, not
    // 60.
    QTest::newRow("override 90000") << qint64(90000) << qint64(60000) << QStringLiteral("duration 90");
    QTest::newRow("override 0") << qint64(0) << qint64(60000) << QStringLiteral("duration 60");
    // Milliseconds are cut down to whole seconds, not rounded, so 999 shows as 0.
    QTest::newRow("999 ms") << qint64(0) << qint64(999) << QStringLiteral("duration 0");
}

void TestMediaPlayerControler::durationShown()
{
    QFETCH(qint64, overrideMs);
    QFETCH(qint64, reported);
    QFETCH(QString, shown);
    TRig rig;
    rig.controler.Play(QStringLiteral("/m.mp3"), QString(), QString(), overrideMs, 0);
    // Drops what Play itself set on the widget, leaving the effect of the reported duration.
    rig.widget.calls.clear();
    emit rig.local->sigDurationChanged(reported);
    QCOMPARE(rig.widget.calls, QStringList{shown});
}

void TestMediaPlayerControler::secondDurationShiftsPositions()
{
    TRig rig;
    rig.controler.Play(QStringLiteral("/m.mp3"), QString(), QString(), 0, 0);
    emit rig.local->sigDurationChanged(30000);
    emit rig.local->sigPositionChanged(1000);
    // A second duration within one play means that the positions start over. The first duration,
    // 30000, is then added to those that follow.
    emit rig.local->sigDurationChanged(20000);
    rig.widget.calls.clear();
    emit rig.local->sigPositionChanged(1000);
    // 30000 + 1000 = 31000. The second duration, 20000, plays no part in the shift.
    QCOMPARE(rig.widget.calls, QStringList{QStringLiteral("position 31000")});
}

void TestMediaPlayerControler::endOfMediaSendsOneMessage_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("audio") << 0;
    QTest::newRow("video") << 1;
}

void TestMediaPlayerControler::endOfMediaSendsOneMessage()
{
    QFETCH(int, mode);
    TRig rig(mode);
    rig.controler.Play(QStringLiteral("http://127.0.0.1:9/a.mp4"), QStringLiteral("/c"), QString(), 0, 5);
    emit rig.network->sigMediaStatusChanged(AV::BufferedMedia);
    emit rig.network->sigMediaStatusChanged(AV::LoadedMedia);
    // Other statuses are not passed on to the host.
    QVERIFY(rig.receiver.messages.isEmpty());
    rig.widget.calls.clear();
    emit rig.network->sigMediaStatusChanged(AV::EndOfMedia);
    // Type 3 reports a play state, here 2 for a media that ended normally, and the last number is
    // the widget's mode.
    QCOMPARE(rig.receiver.messages, QStringList{QStringLiteral("3 2 %1").arg(mode)});
    QCOMPARE(rig.widget.calls, (QStringList{QStringLiteral("position 0"), QStringLiteral("playing 0")}));
    // The next Play stops the ended media first.
    rig.io.clear();
    rig.controler.Play(QStringLiteral("http://127.0.0.1:9/b.mp4"), QStringLiteral("/c"), QString(), 0, 7);
    // The fake logs every Stop, so a second one would show up here.
    QCOMPARE(rig.io,
             (QStringList{QStringLiteral("network stop"), QStringLiteral("network play http://127.0.0.1:9/b.mp4 7")}));
}

void TestMediaPlayerControler::invalidMediaEndsWithAnError_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("earlierError");
    QTest::addColumn<QString>("shown");
    const QString words = QStringLiteral(
        "error This media file cannot be played: it is damaged or of a kind the player does not know.");
    QTest::newRow("audio") << 0 << QString() << words;
    QTest::newRow("video") << 1 << QString() << words;
    // The player has already told the user what went wrong, and the general words must not replace
    // that.
    QTest::newRow("input's own error stays")
        << 0 << QStringLiteral("download failed") << QStringLiteral("error download failed");
}

// The engine gives up on a media: the widget says so in words and the host hears the item ended
// with an error (play state 3), once.
void TestMediaPlayerControler::invalidMediaEndsWithAnError()
{
    QFETCH(int, mode);
    QFETCH(QString, earlierError);
    QFETCH(QString, shown);
    TRig rig(mode);
    rig.controler.Play(QStringLiteral("http://127.0.0.1:9/a.mp3"), QStringLiteral("/c"), QString(), 0, 5);
    // Brings the widget into its loading state, which the failure then has to end.
    emit rig.network->sigMediaIsLoading();
    if (!earlierError.isEmpty())
        emit rig.network->sigShowErrorInfo(earlierError);
    rig.widget.calls.clear();
    emit rig.network->sigMediaStatusChanged(AV::InvalidMedia);
    // The host is told in both cases, whether or not an error is already on the screen.
    QCOMPARE(rig.receiver.messages, QStringList{QStringLiteral("3 3 %1").arg(mode)});
    if (earlierError.isEmpty()) {
        // The widget leaves its loading state before the text is shown, and previous and next are
        // enabled again while the other controls are switched off.
        QCOMPARE(rig.widget.calls, (QStringList{QStringLiteral("prevnext 1"), QStringLiteral("playing 0"),
                                                QStringLiteral("controls 0"), QStringLiteral("loading 0"), shown}));
    } else {
        // The earlier error has already reset the widget, so it is not touched again and the text
        // stays.
        QVERIFY(rig.widget.calls.isEmpty());
    }
    // The next media starts clean: its own failure is told in words again.
    rig.controler.Play(QStringLiteral("http://127.0.0.1:9/b.mp3"), QStringLiteral("/c"), QString(), 0, 5);
    rig.widget.calls.clear();
    emit rig.network->sigMediaStatusChanged(AV::InvalidMedia);
    // The text is the last call of the sequence. Had the earlier error been remembered across
    // Play, the widget would not have been called for this failure.
    QVERIFY(rig.widget.calls.last().startsWith(QLatin1String("error This media file")));
}

void TestMediaPlayerControler::stopBeforeAnyPlay()
{
    TRig rig;
    rig.controler.Stop();
    rig.controler.Pause();
    // No player is current before the first Play, so neither call may reach one.
    QVERIFY(rig.io.isEmpty());
    // The two calls together produce one reset of the shown position and duration.
    QCOMPARE(rig.widget.calls, (QStringList{QStringLiteral("position 0"), QStringLiteral("duration 0")}));
}

void TestMediaPlayerControler::firstLocalPlayDisablesPrevAndNext()
{
    TRig rig;
    rig.controler.Play(QStringLiteral("/a.mp3"), QString(), QString(), 0, 0);
    // This happens on the first play of a new controller, and nothing else is set on the widget.
    QCOMPARE(rig.widget.calls, (QStringList{QStringLiteral("next enabled 0"), QStringLiteral("prev enabled 0")}));
    rig.widget.calls.clear();
    rig.controler.Play(QStringLiteral("/b.mp3"), QString(), QString(), 0, 0);
    QVERIFY(!rig.widget.calls.contains(QStringLiteral("next enabled 0")));
    QVERIFY(!rig.widget.calls.contains(QStringLiteral("prev enabled 0")));
    QCOMPARE(rig.io.last(), QStringLiteral("local play /b.mp3 0"));
    // The entry just before the last one: the running media is stopped before the next is started.
    QCOMPARE(rig.io.at(rig.io.size() - 2), QStringLiteral("local stop"));
}

void TestMediaPlayerControler::pathsPickTheirPlayer_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("player");
    QTest::newRow("http") << QStringLiteral("http://h/a") << QStringLiteral("network");
    // The scheme is matched without regard to case.
    QTest::newRow("upper-case HTTP") << QStringLiteral("HTTP://h/a") << QStringLiteral("network");
    QTest::newRow("https") << QStringLiteral("https://h/a") << QStringLiteral("network");
    // Holds "http" inside the path. What counts is how the path begins, so this one is local.
    QTest::newRow("local") << QStringLiteral("/tmp/httpd.mp3") << QStringLiteral("local");
}

void TestMediaPlayerControler::pathsPickTheirPlayer()
{
    QFETCH(QString, path);
    QFETCH(QString, player);
    TRig rig;
    QVERIFY(rig.controler.Play(path, QString(), QString(), 0, 3));
    // Comparing the whole log also shows that a first play sends no stop and leaves the other
    // player alone.
    QCOMPARE(rig.io, QStringList{player + QStringLiteral(" play ") + path + QStringLiteral(" 3")});
}

void TestMediaPlayerControler::loadingStartedAndError()
{
    TRig rig;
    rig.controler.Play(QStringLiteral("http://h/a"), QString(), QString(), 0, 3);
    rig.widget.calls.clear();
    emit rig.network->sigMediaIsLoading();
    // While a media loads, both the controls and previous and next are off.
    QCOMPARE(rig.widget.calls,
             (QStringList{QStringLiteral("prevnext 0"), QStringLiteral("controls 0"), QStringLiteral("loading 1")}));
    rig.widget.calls.clear();
    emit rig.network->sigStarted();
    // Position and duration go back to 0 before the controls are enabled, so the old media's
    // numbers are gone once the user can act. The loading sign is taken away last.
    QCOMPARE(rig.widget.calls,
             (QStringList{QStringLiteral("position 0"), QStringLiteral("duration 0"), QStringLiteral("prevnext 1"),
                          QStringLiteral("controls 1"), QStringLiteral("playing 1"), QStringLiteral("loading 0")}));
    rig.widget.calls.clear();
    emit rig.network->sigShowErrorInfo(QStringLiteral("gone"));
    // Previous and next are enabled so that the user can move on from the failed media, while its
    // own controls stay off.
    QCOMPARE(rig.widget.calls,
             (QStringList{QStringLiteral("prevnext 1"), QStringLiteral("playing 0"), QStringLiteral("controls 0"),
                          QStringLiteral("loading 0"), QStringLiteral("error gone")}));
    // The local player is not listened to while the network player is current.
    rig.widget.calls.clear();
    emit rig.local->sigStarted();
    QVERIFY(rig.widget.calls.isEmpty());
    // Loading, starting and a shown error send nothing to the host, unlike an ended or invalid
    // media.
    QVERIFY(rig.receiver.messages.isEmpty());
}

void TestMediaPlayerControler::widgetRequestsBecomeMessages()
{
    // Mode 1 is the last number of each message below.
    TRig rig(1);
    emit rig.widget.fullScreen();
    emit rig.widget.normal();
    emit rig.widget.prev();
    emit rig.widget.next();
    // Full screen and normal share type 0 and differ in the data, 1 or 0. Previous and next are
    // types 1 and 2 and carry no data.
    QCOMPARE(rig.receiver.messages, (QStringList{QStringLiteral("0 1 1"), QStringLiteral("0 0 1"),
                                                 QStringLiteral("1 - 1"), QStringLiteral("2 - 1")}));
    // This request does not go to the host: the controller starts the file itself, with size 0.
    // The second argument is not in the log, as the fake writes down the path and the size.
    emit rig.widget.sigPlayMedia(QStringLiteral("/d/x.mp4"), QStringLiteral("x.mp4"));
    QCOMPARE(rig.io.last(), QStringLiteral("local play /d/x.mp4 0"));
}

void TestMediaPlayerControler::pauseReachesTheCurrentPlayer()
{
    TRig rig;
    rig.controler.Play(QStringLiteral("/a.mp3"), QString(), QString(), 0, 0);
    rig.controler.Pause();
    QCOMPARE(rig.io.last(), QStringLiteral("local pause"));
}

// The rig creates real widgets, so a full application object is needed here.
QTEST_MAIN(TestMediaPlayerControler)
#include "TestMediaPlayerControler.moc"
