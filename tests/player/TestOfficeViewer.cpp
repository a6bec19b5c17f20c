/*
 * Runs the office-document viewer against a Python script that takes the place of soffice, so that
 * the outcome of a conversion can be chosen and its arguments read back. The script is found
 * through PATH, takes its behaviour from FAKE_SOFFICE_MODE and logs its runs to runs.jsonl, which
 * Runs() parses. OpenAndWaitForStart() joins the two sides: it opens a document and returns once a
 * new run is in the log. The manager is a shared instance, so init() resets the log and the mode
 * before each case and cleanup() ends what is still open.
 */
#include "platform/Paths.h"
#include "platform/Process.h"
#include "player/TOfficeAppManager.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Stands in for the PDF reader: shows the file's first bytes.
QWidget* StandInPdf(const QString& path, QWidget* parent)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // Eight bytes are exactly the length of "%PDF-1.4", the text that outcomes() compares with.
    auto* label = new QLabel(QString::fromLatin1(file.read(8)), parent);
    label->setObjectName(L("StandInPdf"));
    return label;
}

// A pid missing from the logged run converts to 0 and counts as not alive.
bool Alive(qint64 pid)
{
    return pid > 0 && platform::IsProcessAlive(static_cast<unsigned long>(pid));
}

} // namespace

// The office-document viewer with a fake soffice first on PATH (it logs what it was given).
class TestOfficeViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void converterGetsAPrivateJob();
    void outcomes_data();
    void outcomes();
    void timeOutKillsTheConverter();
    void nextDocumentEndsTheFirst();
    void endingRemovesTheJob_data();
    void endingRemovesTheJob();
    void noLibreOffice();
    void notAnArchive();
    void suffixesWithoutConverter_data();
    void suffixesWithoutConverter();
    void oldJobsGoAtFirstUse();

private:
    QList<QJsonObject> Runs() const;
    // Opens a document and waits until the fake has logged its start.
    bool OpenAndWaitForStart(const QByteArray& data, const QString& suffix, QJsonObject* run);
    QString OfficeDir() const { return QString::fromStdString(platform::PrivateRuntimeDir()) + L("/office"); }

    QTemporaryDir m_dir;
    // PATH as it was before the fake was put in front, restored at the end.
    QByteArray m_path;
    TOfficeAppManager* m_manager = nullptr;
};

void TestOfficeViewer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(L("bin"))));
    const QString fake = m_dir.filePath(L("bin/soffice"));
    QVERIFY(
        QFile::copy(qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/tests/player/fake_soffice.py"), fake));
    // The search for a program on PATH skips files without the execute permission.
    QVERIFY(QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    m_path = qgetenv("PATH");
    // The old PATH stays behind the fake's folder, so other programs are still found.
    qputenv("PATH", QFile::encodeName(m_dir.filePath(L("bin"))) + ':' + m_path);
    qputenv("FAKE_SOFFICE_LOG", QFile::encodeName(m_dir.filePath(L("runs.jsonl"))));
}

void TestOfficeViewer::init()
{
    // Without this the runs of earlier cases would be counted, and the checks for an empty log
    // would fail.
    QFile::remove(m_dir.filePath(L("runs.jsonl")));
    qputenv("FAKE_SOFFICE_MODE", "pdf");
    m_manager = TOfficeAppManager::Instance();
    m_manager->SetPdfWidgetFactory(&StandInPdf);
}

void TestOfficeViewer::cleanup()
{
    m_manager->closeAllServer();
    qunsetenv("TAVELO_TEST_OFFICE_TIMEOUT_MS");
}

void TestOfficeViewer::cleanupTestCase()
{
    TOfficeAppManager::Shutdown();
    qputenv("PATH", m_path);
}

QList<QJsonObject> TestOfficeViewer::Runs() const
{
    QList<QJsonObject> runs;
    QFile file(m_dir.filePath(L("runs.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return runs;
    // The newline after the last run leaves an empty piece at the end of the split, which is
    // skipped.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            runs << QJsonDocument::fromJson(line).object();
    }
    return runs;
}

bool TestOfficeViewer::OpenAndWaitForStart(const QByteArray& data, const QString& suffix, QJsonObject* run)
{
    // Counting first tells the new run from those of documents opened earlier in the same case:
    // with one run logged, the loop waits for the second.
    const int before = Runs().size();
    if (!m_manager->openDocument(data, suffix))
        return false;
    QElapsedTimer clock;
    clock.start();
    // qWait keeps the event loop running, which the manager needs to go on with its work while
    // this loop polls.
    while (Runs().size() == before && clock.elapsed() < 10000)
        QTest::qWait(10);
    if (Runs().size() == before)
        return false;
    *run = Runs().last();
    return true;
}

void TestOfficeViewer::converterGetsAPrivateJob()
{
    // The four bytes in front are the signature of a zip entry, without which a docx is refused
    // before any conversion.
    const QByteArray data = "PK\x03\x04" + RandomBytes(70000);
    QSignalSpy finished(m_manager, &TOfficeAppManager::DocumentFinished);
    QJsonObject run;
    // The suffix is given in capitals, while the file handed to the converter is expected as
    // document.docx.
    QVERIFY(OpenAndWaitForStart(data, L("DOCX"), &run));
    const QString job = m_manager->JobDir();
    QCOMPARE(QFileInfo(job).path(), OfficeDir());
    // In Qt's permission flags 0x0070 stands for the group and 0x0007 for others, so a result of
    // zero means that the folder is open to its owner alone.
    QCOMPARE(QFileInfo(job).permissions() & 0x0077, QFileDevice::Permissions());
    // The list is compared in order. The profile lies beside the job folder, not in it, so it
    // outlasts the job.
    const QStringList expected{L("-env:UserInstallation=")
                                   + QUrl::fromLocalFile(OfficeDir() + L("/profile")).toString(),
                               L("--headless"),
                               L("--norestore"),
                               L("--convert-to"),
                               L("pdf"),
                               L("--outdir"),
                               job,
                               job + L("/document.docx")};
    QCOMPARE(run.value(L("argv")).toVariant().toStringList(), expected);
    QCOMPARE(run.value(L("tmpdir")).toString(), job);
    QCOMPARE(run.value(L("mode")).toString(), L("600"));
    QCOMPARE(run.value(L("sha256")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    QCOMPARE(finished.first().first().toBool(), true);
}

void TestOfficeViewer::outcomes_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<bool>("shown");
    QTest::newRow("a PDF") << QByteArray("pdf") << true;
    // An exit code of 0 is not enough; the PDF has to exist as well.
    QTest::newRow("exit 0, nothing written") << QByteArray("nothing") << false;
    QTest::newRow("exit 1") << QByteArray("fail") << false;
}

void TestOfficeViewer::outcomes()
{
    QFETCH(QByteArray, mode);
    QFETCH(bool, shown);
    qputenv("FAKE_SOFFICE_MODE", mode);
    QSignalSpy finished(m_manager, &TOfficeAppManager::DocumentFinished);
    // Plain text passes as an xls, since the zip check that refuses a bad docx or pptx does not
    // apply to the older formats.
    QVERIFY(m_manager->openDocument("text", L("xls")));
    TOfficeDocumentWindow* window = m_manager->Window();
    QVERIFY(window && window->isVisible());
    // The event loop has not run since the document was opened, so the window still shows the
    // conversion under way.
    QCOMPARE(window->State(), TOfficeDocumentWindow::Converting);
    QCOMPARE(window->Message(), L("Converting document..."));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    QCOMPARE(finished.first().first().toBool(), shown);
    if (shown) {
        QCOMPARE(window->State(), TOfficeDocumentWindow::Shown);
        QCOMPARE(window->PdfWidget()->objectName(), L("StandInPdf"));
        QCOMPARE(qobject_cast<QLabel*>(window->PdfWidget())->text(), L("%PDF-1.4"));
    } else {
        QCOMPARE(window->State(), TOfficeDocumentWindow::Failed);
        QCOMPARE(window->Message(), L("This document could not be shown."));
    }
}

void TestOfficeViewer::timeOutKillsTheConverter()
{
    // Long enough for the stand-in converter to start and say so on a loaded machine.
    qputenv("TAVELO_TEST_OFFICE_TIMEOUT_MS", "3000");
    qputenv("FAKE_SOFFICE_MODE", "hang");
    QSignalSpy finished(m_manager, &TOfficeAppManager::DocumentFinished);
    QJsonObject run;
    QVERIFY(OpenAndWaitForStart("text", L("ppt"), &run));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(m_manager->Window()->Message(), L("This document could not be shown."));
    // Polled, because the process may take a moment to disappear after the failure is reported.
    QTRY_VERIFY(!Alive(run.value(L("pid")).toVariant().toLongLong()));
    // The helper the converter started goes with it.
    QTRY_VERIFY(!Alive(run.value(L("child")).toVariant().toLongLong()));
}

void TestOfficeViewer::nextDocumentEndsTheFirst()
{
    qputenv("FAKE_SOFFICE_MODE", "hang");
    QJsonObject first;
    QVERIFY(OpenAndWaitForStart("first", L("doc"), &first));
    const QString firstJob = m_manager->JobDir();
    // The pointer becomes null when the window is deleted, so it can be tested later without
    // touching freed memory.
    QPointer<TOfficeDocumentWindow> firstWindow = m_manager->Window();
    // A process gets its environment when it starts, so the first converter keeps hanging and the
    // new mode applies to the second.
    qputenv("FAKE_SOFFICE_MODE", "pdf");
    QSignalSpy finished(m_manager, &TOfficeAppManager::DocumentFinished);
    QJsonObject second;
    // A hex escape runs on over hex digits. It ends here because "s" is not one; a word starting
    // with a to f would become part of the escape.
    QVERIFY(OpenAndWaitForStart("PK\x03\x04second", L("pptx"), &second));
    QVERIFY(!Alive(first.value(L("pid")).toVariant().toLongLong()));
    QVERIFY(!QFileInfo::exists(firstJob));
    QVERIFY(firstWindow.isNull());
    // The second document may already have finished while its start was awaited.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
    QCOMPARE(m_manager->Window()->State(), TOfficeDocumentWindow::Shown);
}

void TestOfficeViewer::endingRemovesTheJob_data()
{
    QTest::addColumn<bool>("byWindow");
    QTest::newRow("closeAllServer") << false;
    QTest::newRow("the window closed") << true;
}

void TestOfficeViewer::endingRemovesTheJob()
{
    QFETCH(bool, byWindow);
    qputenv("FAKE_SOFFICE_MODE", "hang");
    QJsonObject run;
    QVERIFY(OpenAndWaitForStart("PK\x03\x04text", L("xlsx"), &run));
    const QString job = m_manager->JobDir();
    QPointer<TOfficeDocumentWindow> window = m_manager->Window();
    QVERIFY(QFileInfo::exists(job + L("/document.xlsx")));
    if (byWindow)
        window->close();
    else
        m_manager->closeAllServer();
    // Checked without waiting: both ways of ending must have stopped the converter and removed its
    // folder by the time they return. The window may go later, so that check is polled.
    QVERIFY(!Alive(run.value(L("pid")).toVariant().toLongLong()));
    QVERIFY(!QFileInfo::exists(job));
    QTRY_VERIFY(window.isNull());
    QVERIFY(m_manager->JobDir().isEmpty());
    // The profile is shared by later conversions and must survive the job.
    QVERIFY(QFileInfo(OfficeDir() + L("/profile")).isDir());
}

void TestOfficeViewer::noLibreOffice()
{
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    // The text is no zip archive either, yet the message below is the one about LibreOffice, so
    // the missing converter is reported first.
    const bool opened = m_manager->openDocument("text", L("docx"));
    // Restored before the checks, since a failing one returns at once and would leave later cases
    // with an empty PATH folder.
    qputenv("PATH", path);
    QVERIFY(!opened);
    QVERIFY(m_manager->Window());
    QCOMPARE(m_manager->Window()->State(), TOfficeDocumentWindow::Failed);
    QCOMPARE(m_manager->Window()->Message(), L("Office documents are shown with LibreOffice, which is not installed."));
    QVERIFY(Runs().isEmpty());
}

void TestOfficeViewer::notAnArchive()
{
    QSignalSpy finished(m_manager, &TOfficeAppManager::DocumentFinished);
    // The data starts with "PK" but goes on with random bytes, so the first two letters alone must
    // not pass.
    QVERIFY(!m_manager->openDocument(RandomBytes(3000).prepend("PK"), L("pptx")));
    QCOMPARE(m_manager->Window()->Message(), L("This document could not be shown."));
    QCOMPARE(finished.size(), 1);
    QVERIFY(m_manager->JobDir().isEmpty());
    // Gives a converter started by mistake time to show up in the log.
    QTest::qWait(50);
    QVERIFY(Runs().isEmpty());
}

void TestOfficeViewer::suffixesWithoutConverter_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("mmp") << L("mmp");
    QTest::newRow("MMPX") << L("MMPX");
    QTest::newRow("not a document type") << L("txt");
    // The suffix becomes part of the file name in the job folder, so one with slashes could lead
    // out of it.
    QTest::newRow("a path in the suffix") << L("docx/../../x");
}

void TestOfficeViewer::suffixesWithoutConverter()
{
    QFETCH(QString, suffix);
    QVERIFY(!m_manager->openDocument("text", suffix));
    // These suffixes open no window at all, unlike a missing LibreOffice, which is explained in
    // one.
    QVERIFY(!m_manager->Window());
    QTest::qWait(50);
    QVERIFY(Runs().isEmpty());
}

void TestOfficeViewer::oldJobsGoAtFirstUse()
{
    // Old job folders are removed at a manager's first use, so the case needs a fresh instance,
    // and that one needs its PDF factory set again.
    TOfficeAppManager::Shutdown();
    m_manager = TOfficeAppManager::Instance();
    m_manager->SetPdfWidgetFactory(&StandInPdf);
    const QString leftover = OfficeDir() + L("/0123456789abcdef");
    QVERIFY(QDir().mkpath(leftover));
    // The temporary QFile closes at the end of the statement and leaves an empty document behind.
    QVERIFY(QFile(leftover + L("/document.doc")).open(QIODevice::WriteOnly));
    QSignalSpy finished(m_manager, &TOfficeAppManager::DocumentFinished);
    QVERIFY(m_manager->openDocument("text", L("doc")));
    QVERIFY(!QFileInfo::exists(leftover));
    QVERIFY(QFileInfo(OfficeDir() + L("/profile")).isDir());
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 10000);
}

QTEST_MAIN(TestOfficeViewer)
#include "TestOfficeViewer.moc"
