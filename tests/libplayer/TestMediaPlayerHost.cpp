// A host program that knows only the public header and libplayer.so.
#include "libplayer/IMediaPlayer.h"

#include <QFile>
#include <QFrame>
#include <QLayout>
#include <QProcess>
#include <QStringList>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>
#include <QtTest>

// Plays the part of a host: it gets players from CreateMediaPlayer, uses them through the
// IMediaPlayer pointer and hands them back to ReleaseMediaPlayer. The tests make their own parent
// widget, so what a player adds to it, or leaves behind, can be read off its layout and children.
// Qt Test runs the slots in declaration order in one process, and a library mapped by one test may
// stay mapped for the next.
class TestMediaPlayerHost : public QObject
{
    Q_OBJECT
public slots:
    // Registration names this slot by a string, so the compiler does not notice a rename.
    void OnReceiveMsg(int, QVariant, int) {}

private slots:
    // First: it looks at what the process has mapped before any player exists.
    void engineLoadsWithTheFirstPlayer();
    void modesZeroAndOneFillTheParent_data();
    void modesZeroAndOneFillTheParent();
    void otherModesLeaveTheParentUntouched_data();
    void otherModesLeaveTheParentUntouched();
    void nullParentGivesNull();
    void releaseOfNullDoesNothing();
    void registrationThroughThePlayer();
    void exportsOnlyTheTwoFunctions();
};

namespace {
bool EngineMapped()
{
    // Linux lists mapped libraries here, whether linked or loaded later. If the file cannot be
    // opened the answer is false, which the second check of the test below turns into a failure.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}
} // namespace

// A program that links the player does not load the engine and its decoders at its start.
void TestMediaPlayerHost::engineLoadsWithTheFirstPlayer()
{
    QVERIFY(!EngineMapped());
    QWidget parent;
    IMediaPlayer* player = CreateMediaPlayer(&parent, 0, 1, 0);
    QVERIFY(player);
    // The engine is in place by the time CreateMediaPlayer returns, before anything is played.
    QVERIFY(EngineMapped());
    ReleaseMediaPlayer(player);
}

void TestMediaPlayerHost::modesZeroAndOneFillTheParent_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("uiStyle");
    QTest::newRow("audio") << 0 << 0;
    QTest::newRow("video") << 1 << 0;
    QTest::newRow("audio minimal") << 0 << 2;
    QTest::newRow("video compact") << 1 << 1;
}

void TestMediaPlayerHost::modesZeroAndOneFillTheParent()
{
    QFETCH(int, mode);
    QFETCH(int, uiStyle);
    QWidget parent;
    parent.resize(420, 260);
    // The style comes before the mode here, the reverse of the columns: row "audio minimal" calls
    // with 2, 0.
    IMediaPlayer* player = CreateMediaPlayer(&parent, uiStyle, mode, 0);
    QVERIFY(player);

    auto* layout = qobject_cast<QVBoxLayout*>(parent.layout());
    QVERIFY(layout);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->count(), 1);
    auto* frame = qobject_cast<QFrame*>(layout->itemAt(0)->widget());
    QVERIFY(frame);
    QCOMPARE(frame->objectName(), QStringLiteral("BasicMainFrame"));
    QCOMPARE(frame->parentWidget(), &parent);
    // The parent is not shown yet, so the frame must have its 420 by 260 from creation, not from a
    // later layout pass.
    QCOMPARE(frame->size(), parent.size());
    const QList<QWidget*> children = parent.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(children, QList<QWidget*>({frame}));

    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QCOMPARE(frame->geometry(), parent.rect());

    // No media was given; these calls only have to return.
    player->Reserved(7);
    player->SetPrevEnabled(true);
    player->SetNextEnabled(false);
    player->TogglePlay();
    player->SetPlaying(true);
    player->Stop();
    ReleaseMediaPlayer(player);
    // The frame and the layout stay with the parent.
    QCOMPARE(parent.layout(), layout);
    QCOMPARE(parent.findChild<QFrame*>(QStringLiteral("BasicMainFrame")), frame);
}

void TestMediaPlayerHost::otherModesLeaveTheParentUntouched_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("2") << 2;
    QTest::newRow("-1") << -1;
}

void TestMediaPlayerHost::otherModesLeaveTheParentUntouched()
{
    QFETCH(int, mode);
    QWidget parent;
    QVERIFY(!CreateMediaPlayer(&parent, 0, mode, 0));
    // A frame or layout made before the mode was refused would show up here as a child.
    QVERIFY(!parent.layout());
    QVERIFY(parent.children().isEmpty());
}

void TestMediaPlayerHost::nullParentGivesNull()
{
    QVERIFY(!CreateMediaPlayer(nullptr, 0, 0, 0));
    // A frame made without a parent would be a top-level widget and be listed here.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestMediaPlayerHost::releaseOfNullDoesNothing()
{
    ReleaseMediaPlayer(nullptr);
}

void TestMediaPlayerHost::registrationThroughThePlayer()
{
    QWidget parent;
    IMediaPlayer* player = CreateMediaPlayer(&parent, 0, 0, 0);
    QVERIFY(player);
    QObject stranger;
    QVERIFY(!player->RegisterCallback(nullptr, "OnReceiveMsg"));
    QVERIFY(!player->RegisterCallback(this, nullptr));
    QVERIFY(!player->UnregisterCallback(&stranger));
    QVERIFY(player->RegisterCallback(this, "OnReceiveMsg"));
    QVERIFY(player->UnregisterCallback(this));
    QVERIFY(!player->UnregisterCallback(this));
    ReleaseMediaPlayer(player);
}

void TestMediaPlayerHost::exportsOnlyTheTwoFunctions()
{
    QProcess nm;
    // -D reads the dynamic symbols, --defined-only drops imported ones and -C demangles. A C++
    // function would then read with its parameter list, so the bare names below also demand C
    // linkage.
    nm.start(QStringLiteral("nm"), {QStringLiteral("-DC"), QStringLiteral("--defined-only"),
                                    QString::fromUtf8(qgetenv("TAVELO_BIN_DIR")) + QStringLiteral("/libplayer.so")});
    QVERIFY(nm.waitForFinished(30000));
    QCOMPARE(nm.exitCode(), 0);
    QStringList names;
    for (const QString& line :
         QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line is address, type, name; taking all from field 2 on keeps a demangled name with
        // spaces whole.
        const QString name = line.section(QLatin1Char(' '), 2);
        // The linker's own section markers.
        if (name != QLatin1String("__bss_start") && name != QLatin1String("_edata") && name != QLatin1String("_end"))
            names << name;
    }
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("CreateMediaPlayer"), QStringLiteral("ReleaseMediaPlayer")}));
}

QTEST_MAIN(TestMediaPlayerHost)
#include "TestMediaPlayerHost.moc"
