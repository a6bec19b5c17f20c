/*
 * Checks the background monitor that watches drives for pens and starts the program when one
 * arrives. Drives are folders in a temporary directory, named to the monitor through an
 * environment variable, so creating or removing a folder plays plugging and unplugging. A counting
 * function replaces the program's start. Further tests cover the parsing and reading of
 * description files, the instance marker that holds the monitor's process id and guards the kill,
 * and the command lines built for autostart and for elevated installation.
 */
#include "device/DeviceMonitor.h"
#include "device/TInstanceMarker.h"
#include "device/TWgtDeviceMonitor.h"

#include <QtTest>

namespace {

// Makes the parent folders too, so writing a description file also makes its drive appear.
bool WriteText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A folder that could not be made shows up here as a failed open, and a short write counts as
    // failure. The file is closed on return, so the monitor can read the whole text.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

class TestDeviceMonitor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void description_data();
    void description();
    void penArrivalStartsTheProgramOnce();
    void descriptionMustBeAPlainFile_data();
    void descriptionMustBeAPlainFile();
    void markerHoldsTheProcessIdUntilClose();
    void killRefusesAnotherProgram();
    void execLine_data();
    void execLine();
    void elevatedCommand_data();
    void elevatedCommand();

private:
    std::unique_ptr<QTemporaryDir> m_drives;
    // Counts the starts that the replaced starter was asked for; no program is run.
    int m_starts = 0;
};

// Qt Test runs this before each data row as well as each plain test, so no row sees another's
// drives or starts.
void TestDeviceMonitor::init()
{
    m_drives = std::make_unique<QTemporaryDir>();
    m_starts = 0;
    // Reports success on each call, since the counter is above zero once raised. It captures this
    // object, so cleanup has to take it out again.
    TWgtDeviceMonitor::SetStarterForTest([this] { return ++m_starts > 0; });
    // Maps three drive letters to folders that do not exist yet, so all three drives begin absent.
    qputenv("TAVELO_TEST_DRIVES", QStringLiteral("E=%1/penE;F=%1/stick;G=%1/penG").arg(m_drives->path()).toUtf8());
}

void TestDeviceMonitor::cleanup()
{
    TWgtDeviceMonitor::SetStarterForTest(nullptr);
    qunsetenv("TAVELO_TEST_DRIVES");
}

// The rows fix the parser's rules: runs of blanks shrink to one, the key must then match exactly,
// and the value keeps the blank after the colon. So "device uid: 0123456789" yields " 0123456789",
// and "device model:ZAV-3716" yields no leading blank.
void TestDeviceMonitor::description_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pen");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("model");

    QTest::newRow("pen") << QStringLiteral("device model: ZAV-3705\ndevice uid: 0123456789\n") << true
                         << QStringLiteral(" 0123456789") << QStringLiteral(" ZAV-3705");
    // The model is searched for inside the value without regard to case, while the text handed
    // back keeps its case and the words around it.
    QTest::newRow("model in lower case among words") << QStringLiteral("device model: reader zav-3890 pro") << true
                                                     << QString() << QStringLiteral(" reader zav-3890 pro");
    QTest::newRow("blanks and CR LF") << QStringLiteral("  device   uid :  7 \r\n device model:ZAV-3716\r\n") << true
                                      << QStringLiteral(" 7") << QStringLiteral("ZAV-3716");
    // The model line is dropped whole, so neither the mark nor the model is set, yet the uid line
    // after it is still read.
    QTest::newRow("second colon: line skipped")
        << QStringLiteral("device model: ZAV-3705:2\ndevice uid: 1") << false << QStringLiteral(" 1") << QString();
    QTest::newRow("other model") << QStringLiteral("device model: USB Stick\ndevice uid: 1") << false
                                 << QStringLiteral(" 1") << QStringLiteral(" USB Stick");
    // Text and mark behave differently: the last model line gives the text " X", but the mark set
    // by ZAV-3762 is not taken back.
    QTest::newRow("a later model line keeps the mark")
        << QStringLiteral("device model: ZAV-3762\ndevice model: X") << true << QString() << QStringLiteral(" X");
    QTest::newRow("keys compare exactly")
        << QStringLiteral("Device Model: ZAV-3705\ndevice sn: 1") << false << QString() << QString();
    QTest::newRow("empty") << QString() << false << QString() << QString();
}

void TestDeviceMonitor::description()
{
    QFETCH(QString, text);
    QFETCH(bool, pen);
    QFETCH(QString, uid);
    QFETCH(QString, model);
    QString readUid, readModel;
    QCOMPARE(TWgtDeviceMonitor::ParseDescription(text, &readUid, &readModel), pen);
    QCOMPARE(readUid, uid);
    QCOMPARE(readModel, model);
}

void TestDeviceMonitor::penArrivalStartsTheProgramOnce()
{
    // A drive present when the monitor starts is not an arrival.
    QVERIFY(WriteText(m_drives->filePath(QStringLiteral("stick/Info/ZAVDeviceDesc.ini")), "device model: ZAV-3705\n"));
    // Has to come after the stick's file is written: drives found at construction are the baseline
    // against which arrivals are judged.
    TWgtDeviceMonitor monitor;
    QSignalSpy inserted(&monitor, &TWgtDeviceMonitor::sgl_zavDevInsert);
    QSignalSpy removed(&monitor, &TWgtDeviceMonitor::sgl_zavDevRemove);

    QVERIFY(WriteText(m_drives->filePath(QStringLiteral("penE/Info/ZAVDeviceDesc.ini")),
                      "device uid: PEN-1\ndevice model: ZAV-3705\n"));
    QTRY_VERIFY(!inserted.isEmpty());
    QCOMPARE(inserted.at(0).at(0).toString(), QStringLiteral(" PEN-1"));
    QCOMPARE(inserted.at(0).at(1).toString(), QStringLiteral(" ZAV-3705"));
    // A second pen is seen by a later rescan: a repeated report of the first would have come by then.
    QVERIFY(WriteText(m_drives->filePath(QStringLiteral("penG/Info/ZAVDeviceDesc.ini")),
                      "device uid: PEN-2\ndevice model: ZAV-3716\n"));
    // Waits for at least two and then compares exactly, so a surplus report fails the test instead
    // of ending the wait.
    QTRY_VERIFY(inserted.count() >= 2);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(0).toString(), QStringLiteral(" PEN-2"));
    QCOMPARE(m_starts, 2);

    // Removing a drive that was no new pen only forgets it; the pen's removal starts nothing.
    QVERIFY(QDir(m_drives->filePath(QStringLiteral("stick"))).removeRecursively());
    // The stick goes first and was never announced, so the first removal signal must carry the
    // pen's uid.
    QVERIFY(QDir(m_drives->filePath(QStringLiteral("penE"))).removeRecursively());
    QTRY_VERIFY(!removed.isEmpty());
    QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral(" PEN-1"));
    // The stick now returns as a true arrival, but its model is no pen's, so it must add neither a
    // signal nor a start.
    QVERIFY(WriteText(m_drives->filePath(QStringLiteral("stick/Info/ZAVDeviceDesc.ini")), "device model: Stick\n"));
    // Drive E counts as new again after its removal, even though the same letter was announced
    // before. This is the third insertion.
    QVERIFY(WriteText(m_drives->filePath(QStringLiteral("penE/Info/ZAVDeviceDesc.ini")), "device model: ZAV-3720\n"));
    QTRY_VERIFY(inserted.count() >= 3);
    // The second pen's removal is seen by a later rescan still.
    QVERIFY(QDir(m_drives->filePath(QStringLiteral("penG"))).removeRecursively());
    QTRY_VERIFY(removed.count() >= 2);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(removed.at(1).at(0).toString(), QStringLiteral(" PEN-2"));
    // Three insertions are PEN-1, PEN-2 and the pen that came back on E; the returned stick would
    // have made a fourth.
    QCOMPARE(inserted.count(), 3);
    QCOMPARE(m_starts, 3);
}

// Only the plain file may be read as a pen. The link and the oversized file lead to valid pen
// text, so they are refused for what they are and not for their content.
void TestDeviceMonitor::descriptionMustBeAPlainFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("pen");
    QTest::newRow("plain file") << QStringLiteral("file") << true;
    QTest::newRow("link to a pen's description") << QStringLiteral("link") << false;
    QTest::newRow("pipe") << QStringLiteral("fifo") << false;
    QTest::newRow("folder") << QStringLiteral("folder") << false;
    QTest::newRow("larger than devicehub reads") << QStringLiteral("huge") << false;
}

// The monitor has one thread: a pipe planted under the name must not hold it.
void TestDeviceMonitor::descriptionMustBeAPlainFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, pen);
    const QString real = m_drives->filePath(QStringLiteral("real.ini"));
    // Kept outside the drive folders, so the monitor can reach it only through a copy or a link.
    QVERIFY(WriteText(real, "device uid: PEN-1\ndevice model: ZAV-3705\n"));
    const QString path = m_drives->filePath(QStringLiteral("penE/Info/ZAVDeviceDesc.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (kind == QLatin1String("file"))
        QVERIFY(QFile::copy(real, path));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(real, path));
    else if (kind == QLatin1String("huge"))
        QVERIFY(WriteText(path, "device uid: PEN-1\ndevice model: ZAV-3705\n" + QByteArray(1024 * 1024, '\n')));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {path}), 0);
    else
        QVERIFY(QDir().mkpath(path));
    TWgtDeviceMonitor monitor;
    bool read = false;
    // The read runs on its own thread because opening a pipe for reading can block until a writer
    // comes, and a blocked test thread could not report the failure.
    std::unique_ptr<QThread> reader(
        QThread::create([&] { read = monitor.ReadDeviceDescription(QStringLiteral("E")); }));
    reader->start();
    if (!reader->wait(5000)) {
        // A writer lets the blocked open go on, so the thread can end before the test fails.
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        writer.close();
        // The thread uses this function's local variables by reference, so it must have ended
        // before the failure returns from here.
        reader->wait();
        QFAIL("the description read waited on a pipe");
    }
    // The result is read only after the thread has ended, so the two threads do not race for it.
    QCOMPARE(read, pen);
}

// Follows the marker through three states: absent, held with a process id, and still present but
// holding 0 after Close. KillDeviceMonitor answers 1 for the first and 255 for the last.
void TestDeviceMonitor::markerHoldsTheProcessIdUntilClose()
{
    QVERIFY(!IsDeviceMonitorRunning());
    QCOMPARE(KillDeviceMonitor(), 1);
    {
        // The inner scope ends both monitors before the last check, which expects the marker to be
        // gone.
        TWgtDeviceMonitor monitor;
        QVERIFY(monitor.HoldsMarker());
        QVERIFY(IsDeviceMonitorRunning());
        std::uint32_t pid = 0;
        QVERIFY(TInstanceMarker::Read(TWgtDeviceMonitor::kInstanceName, &pid));
        QCOMPARE(qint64(pid), QCoreApplication::applicationPid());
        // A second monitor in the same process is turned away as well, so the marker works per
        // instance and not per process.
        TWgtDeviceMonitor second;
        QVERIFY(second.MarkerTaken());
        QVERIFY(!second.HoldsMarker());

        monitor.Close();
        QVERIFY(TInstanceMarker::Read(TWgtDeviceMonitor::kInstanceName, &pid));
        // The variable still held the real process id from the earlier read, so 0 here was read
        // from the marker. A process id of 0 must not be signalled: on POSIX it means the caller's
        // whole process group.
        QCOMPARE(pid, 0u);
        QCOMPARE(KillDeviceMonitor(), 255);
    }
    QVERIFY(!IsDeviceMonitorRunning());
}

// A process id can be reused by an unrelated program. Here the marker names a running sleep, and
// the kill must refuse it although the id is valid.
void TestDeviceMonitor::killRefusesAnotherProgram()
{
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(other.waitForStarted());
    TInstanceMarker marker(TWgtDeviceMonitor::kInstanceName);
    int error = 0;
    QCOMPARE(marker.Create(&error), platform::TNamedEvent::ECreate::Created);
    QVERIFY(marker.Write(static_cast<std::uint32_t>(other.processId())));
    QCOMPARE(KillDeviceMonitor(), 255);
    // Gives a wrongly sent signal time to act; the process must still be running after 200 ms.
    QVERIFY(!other.waitForFinished(200));
    // Ends the helper here, as it would otherwise go on for up to 30 seconds.
    other.kill();
    QVERIFY(other.waitForFinished());
}

// Exec values in a desktop entry are escaped twice: once for the quoted argument and once for the
// string value. A quote becomes \" and then \\", and a single backslash ends up as four.
void TestDeviceMonitor::execLine_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");

    QTest::newRow("plain") << QStringLiteral("/opt/Tavelo/Tavelo")
                           << QStringLiteral("\"/opt/Tavelo/Tavelo\" \"\" -devicemon");
    QTest::newRow("blank") << QStringLiteral("/opt/My Apps/Tavelo")
                           << QStringLiteral("\"/opt/My Apps/Tavelo\" \"\" -devicemon");
    QTest::newRow("quote, dollar, grave")
        << QStringLiteral("/a\"$`b") << QStringLiteral("\"/a\\\\\"\\\\$\\\\`b\" \"\" -devicemon");
    QTest::newRow("backslash") << QStringLiteral("/a\\b") << QStringLiteral("\"/a\\\\\\\\b\" \"\" -devicemon");
    // A percent sign begins a field code in Exec, so a literal one is doubled.
    QTest::newRow("percent") << QStringLiteral("/a%b") << QStringLiteral("\"/a%%b\" \"\" -devicemon");
    // A line feed would end the entry's line early, so such a path gives no command at all.
    QTest::newRow("line feed: none") << QStringLiteral("/a\nb") << QString();
}

void TestDeviceMonitor::execLine()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(devicemonitor::ExecLine(path), exec);
    // The line feeds on both sides make sure the command stands on a line of its own in the entry,
    // with nothing before or after it.
    if (!exec.isEmpty())
        QVERIFY(devicemonitor::EntryText(QStringLiteral("Tavelo"), path)
                    .contains(QStringLiteral("\nExec=") + exec + QLatin1Char('\n')));
}

void TestDeviceMonitor::elevatedCommand_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QStringList>("command");

    const QString program = QStringLiteral("/opt/Tavelo/Tavelo");
    const QString mode = QStringLiteral("-installdevicemon");
    // An administrator needs no helper, so the configured pkexec is ignored.
    QTest::newRow("administrator: directly")
        << true << QStringLiteral("pkexec") << QStringList{program, QString(), mode};
    QTest::newRow("through pkexec") << false << QStringLiteral("pkexec")
                                    << QStringList{QStringLiteral("pkexec"), program, QString(), mode};
    // The setting is split into words with quotes respected: "--prompt=x y" stays one argument and
    // loses its quotes. The program and its arguments follow.
    QTest::newRow("configured with words")
        << false << QStringLiteral("sudo -A \"--prompt=x y\"")
        << QStringList{
               QStringLiteral("sudo"), QStringLiteral("-A"), QStringLiteral("--prompt=x y"), program, QString(), mode};
    // Without a helper there is no way to gain the rights, and the empty list tells the caller so.
    QTest::newRow("nothing configured") << false << QString() << QStringList();
}

void TestDeviceMonitor::elevatedCommand()
{
    QFETCH(bool, administrator);
    QFETCH(QString, configured);
    QFETCH(QStringList, command);
    QCOMPARE(devicemonitor::ElevatedCommand(QStringLiteral("/opt/Tavelo/Tavelo"), QStringLiteral("-installdevicemon"),
                                            administrator, configured),
             command);
}

// Runs under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestDeviceMonitor)
#include "TestDeviceMonitor.moc"
