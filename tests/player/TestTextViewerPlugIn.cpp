// The player page's text plug-in: local files and downloads through the real download manager
// against the HTTP stand-in's file service.
#include "app/THttpCommon.h"
#include "library/TDownloadManager.h"
#include "library/TPlayerDownloadTask.h"
#include "player/TOfficeAppManager.h"
#include "player/TTextControl.h"
#include "player/TTextViewUI.h"
#include "player/TTextViewerMainWindow.h"
#include "player/TZavTextViewerWidget.h"
#include "tests/library/TDownloadFakes.h"
#include "tests/player/TTextViewerOffice.h"
#include "widgets/TPlainTextEdit.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QLabel>
#include <QMimeData>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "中文" and a second line in GB18030 (python3: "中文…\n第二行".encode("gb18030")).
const QByteArray kGbText = QByteArray::fromHex("d6d0cec4a1ad0ab5dab6fed0d0");

// Reads the text as the user would see it. The tests treat an empty string as nothing shown.
QString Shown(TZavTextViewerWidget& plugIn)
{
    return plugIn.Viewer()->View()->Editor()->toPlainText();
}

} // namespace

class TestTextViewerPlugIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void interface();
    void localFiles_data();
    void localFiles();
    void remoteText();
    void settingsSurviveStopAndPlay();
    void remoteOfficeDocumentHides();
    void secondPlayReplacesFirst();
    void stopMidDownload();
    void replacedTaskReportChangesNothing();
    void notFoundShowsNothing();
    void officeDocumentsReachTheProgram_data();
    void officeDocumentsReachTheProgram();
    void stopEndsTheConversion();

private:
    bool AddBytes(const QString& name, const QByteArray& bytes, const QJsonObject& modes = QJsonObject());

    TDownloadFakes m_fakes;
    QTemporaryDir m_dir;
    // Replaced by init and freed at the end by cleanupTestCase. It starts as null, so the first
    // delete in init does nothing.
    QStackedWidget* m_stack = nullptr;
};

void TestTextViewerPlugIn::initTestCase()
{
    // Set ahead of everything below, because a child process gets the environment as it is at the
    // moment it starts.
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("TAVELO_TEST_PROGRAM_DIR", m_dir.path().toUtf8());
    QVERIFY(m_fakes.Start());
    TDownloadManager::Instance();
    // The office viewer converts with a fake soffice first on PATH, which logs what it was given.
    QVERIFY(TTextViewerOffice::Install(
        m_dir, qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/tests/player/fake_soffice.py"), "pdf"));
}

// QtTest calls this before each test function and also before each data row, so every row starts
// with a reset server and a new stack. The plug-ins of earlier tests were locals and have already
// left the old stack when it is deleted.
void TestTextViewerPlugIn::init()
{
    QVERIFY(m_fakes.Fakes().Reset());
    delete m_stack;
    m_stack = new QStackedWidget;
    m_stack->show();
}

void TestTextViewerPlugIn::cleanupTestCase()
{
    delete m_stack;
    TOfficeAppManager::Shutdown();
    TDownloadManager::Shutdown();
    THttpCommon::Shutdown();
}

bool TestTextViewerPlugIn::AddBytes(const QString& name, const QByteArray& bytes, const QJsonObject& modes)
{
    // JSON strings cannot carry arbitrary bytes such as GB18030 text, so the body travels as
    // Base64.
    return m_fakes.Fakes().AddFile(QJsonObject{{QStringLiteral("name"), name},
                                               {QStringLiteral("bodyBase64"), QString::fromLatin1(bytes.toBase64())},
                                               {QStringLiteral("modes"), modes}});
}

void TestTextViewerPlugIn::interface()
{
    TZavTextViewerWidget plugIn(m_stack);
    // The lists are compared element by element, so the order of the nine suffixes counts as well.
    QCOMPARE(plugIn.SupportedFormats(),
             QString::fromLatin1("txt doc docx xls xlsx ppt pptx mmp mmpx").split(QLatin1Char(' ')));
    QCOMPARE(plugIn.GetType(), 7);
    QCOMPARE(plugIn.objectName(), QStringLiteral("TPlayItemWidget"));
    QCOMPARE(plugIn.Viewer()->parentWidget(), &plugIn);
    // Stop must succeed even when nothing was ever played, and it leaves the viewer hidden.
    QVERIFY(plugIn.Stop());
    QVERIFY(plugIn.Viewer()->isHidden());
}

void TestTextViewerPlugIn::localFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("shown");
    // All rows write the same bytes, so only the suffix decides the outcome: both spellings of txt
    // show the decoded text, while iso makes Play return false and leaves the editor empty.
    QTest::newRow("TXT in capitals") << QStringLiteral("A.TXT") << true << QString::fromUtf8("中文…\n第二行");
    QTest::newRow("txt") << QStringLiteral("a.txt") << true << QString::fromUtf8("中文…\n第二行");
    QTest::newRow("not an office suffix") << QStringLiteral("a.iso") << false << QString();
}

void TestTextViewerPlugIn::localFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, result);
    QFETCH(QString, shown);
    const QString path = m_dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kGbText);
    file.close();
    TZavTextViewerWidget plugIn(m_stack);
    // This has to be registered before Play. QtTest also fails the row if the announced message
    // never comes, so it checks the refusal as well as silencing it.
    if (!result)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("not an office document")));
    QCOMPARE(plugIn.Play(path, 0), result);
    // Play may return before the text is loaded, so the comparison waits until the control reports
    // that loading is over.
    QTRY_VERIFY(!plugIn.Viewer()->Control()->IsLoading());
    QCOMPARE(Shown(plugIn), shown);
    // A local file is read directly and must leave no download task behind.
    QVERIFY(!plugIn.HeldTask());
}

void TestTextViewerPlugIn::remoteText()
{
    QVERIFY(AddBytes(QStringLiteral("story.txt"), kGbText));
    TZavTextViewerWidget plugIn(m_stack);
    // True means only that the download was accepted. The text arrives later through the event
    // loop, hence the polling below.
    QVERIFY(plugIn.Play(m_fakes.Url(QStringLiteral("story.txt")), 0));
    QTRY_COMPARE(Shown(plugIn), QString::fromUtf8("中文…\n第二行"));
    QVERIFY(plugIn.isVisible());
    QVERIFY(!plugIn.HeldTask());
}

void TestTextViewerPlugIn::settingsSurviveStopAndPlay()
{
    const QString path = m_dir.filePath(QStringLiteral("kept.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kGbText);
    file.close();
    TZavTextViewerWidget plugIn(m_stack);
    QVERIFY(plugIn.Play(path, 0));
    // Entry 32 is the 72px size, as the last check confirms. The resulting style sheet is kept to
    // compare with the one after Stop and Play.
    plugIn.Viewer()->View()->FontSizeBox()->setCurrentIndex(32);
    const QString sheet = plugIn.Viewer()->View()->Editor()->styleSheet();
    QVERIFY(plugIn.Stop());
    QVERIFY(plugIn.Viewer()->isHidden());
    QVERIFY(plugIn.Play(path, 0));
    QVERIFY(!plugIn.Viewer()->isHidden());
    QCOMPARE(plugIn.Viewer()->View()->Editor()->styleSheet(), sheet);
    // Without this check the comparison above would also pass if choosing a size had no effect at
    // all.
    QVERIFY(sheet.contains(QStringLiteral("font-size: 72px;")));
}

void TestTextViewerPlugIn::remoteOfficeDocumentHides()
{
    QVERIFY(AddBytes(QStringLiteral("X.DOCX"), QByteArray("PK\x03\x04 not really a document")));
    TZavTextViewerWidget plugIn(m_stack);
    plugIn.show();
    // Called before Play with its result dropped: the checks below read runs.first(), which has to
    // be this document's run and not one from an earlier test.
    TTextViewerOffice::Runs(m_dir, true);
    QVERIFY(plugIn.Play(m_fakes.Url(QStringLiteral("X.DOCX")), 0));
    QTRY_VERIFY(plugIn.isHidden());
    QCOMPARE(Shown(plugIn), QString());
    QList<QJsonObject> runs;
    // The comma expression fetches the log anew at each poll and then tests it, so runs holds the
    // converter's entry once the wait ends.
    QTRY_VERIFY((runs = TTextViewerOffice::Runs(m_dir), !runs.isEmpty()));
    const QByteArray expected = QByteArray("PK\x03\x04 not really a document");
    QCOMPARE(runs.first().value(QStringLiteral("sha256")).toString().toLatin1(),
             QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex());
    // The URL ends in .DOCX, but this comparison is case sensitive: the converter must be given a
    // file with the suffix in lower case.
    QVERIFY(runs.first().value(QStringLiteral("argv")).toArray().last().toString().endsWith(QLatin1String(".docx")));
    TOfficeAppManager::Instance()->closeAllServer();
}

void TestTextViewerPlugIn::secondPlayReplacesFirst()
{
    // The throttle keeps the first download running long enough for the second Play to interrupt
    // it.
    QVERIFY(AddBytes(QStringLiteral("first.txt"), QByteArray(400000, 'f'),
                     QJsonObject{{QStringLiteral("throttle"), 40000}}));
    QVERIFY(AddBytes(QStringLiteral("second.txt"), QByteArray("second")));
    TZavTextViewerWidget plugIn(m_stack);
    QVERIFY(plugIn.Play(m_fakes.Url(QStringLiteral("first.txt")), 0));
    // Waits until the server has seen the request, so that the second Play replaces a transfer
    // under way and not one that never began.
    QTRY_VERIFY(m_fakes.Fakes().FileStats(QStringLiteral("first.txt")).value(QStringLiteral("requests")).toInt() > 0);
    QVERIFY(plugIn.Play(m_fakes.Url(QStringLiteral("second.txt")), 0));
    QTRY_COMPARE(Shown(plugIn), QStringLiteral("second"));
    // A hangup counted by the server proves that the first transfer was really cut off and not
    // merely ignored.
    QTRY_VERIFY(m_fakes.Fakes().FileStats(QStringLiteral("first.txt")).value(QStringLiteral("hangups")).toInt() >= 1);
    // Gives a late report from the first download time to arrive, which must not overwrite the
    // second text.
    QTest::qWait(200);
    QCOMPARE(Shown(plugIn), QStringLiteral("second"));
}

void TestTextViewerPlugIn::stopMidDownload()
{
    QVERIFY(AddBytes(QStringLiteral("slow.txt"), QByteArray(400000, 's'),
                     QJsonObject{{QStringLiteral("throttle"), 40000}}));
    TZavTextViewerWidget plugIn(m_stack);
    QVERIFY(plugIn.Play(m_fakes.Url(QStringLiteral("slow.txt")), 0));
    QTRY_VERIFY(m_fakes.Fakes().FileStats(QStringLiteral("slow.txt")).value(QStringLiteral("requests")).toInt() > 0);
    QVERIFY(plugIn.Stop());
    // Checked without waiting: the task must be let go by the time Stop returns, while the server
    // may notice the closed connection only later.
    QVERIFY(!plugIn.HeldTask());
    QTRY_VERIFY(m_fakes.Fakes().FileStats(QStringLiteral("slow.txt")).value(QStringLiteral("hangups")).toInt() >= 1);
    QTest::qWait(300);
    QCOMPARE(Shown(plugIn), QString());
    QVERIFY(plugIn.Viewer()->isHidden());
}

void TestTextViewerPlugIn::replacedTaskReportChangesNothing()
{
    QVERIFY(AddBytes(QStringLiteral("held.txt"), QByteArray(200000, 'h'),
                     QJsonObject{{QStringLiteral("throttle"), 40000}}));
    TZavTextViewerWidget plugIn(m_stack);
    QVERIFY(plugIn.Play(m_fakes.Url(QStringLiteral("held.txt")), 0));
    TDownloadManager* downloads = TDownloadManager::Instance();
    // This task was not started by the plug-in, but its progress signal is wired to the plug-in's
    // slot by hand, as if it came from a download replaced earlier.
    TPlayerDownloadTask* other = downloads->CreateTask(m_fakes.Url(QStringLiteral("none.txt")), QString(), true);
    connect(other, &TPlayerDownloadTask::downloadProgress, &plugIn, &TZavTextViewerWidget::OnDownloadProgress);
    // Ten of ten looks like a finished download. A plug-in that took it for its own would drop the
    // held task or show text too early.
    emit other->downloadProgress(10, 10);
    QTest::qWait(50);
    QCOMPARE(Shown(plugIn), QString());
    QVERIFY(plugIn.HeldTask());
    downloads->RemoveTask(other);
    QVERIFY(plugIn.Stop());
}

void TestTextViewerPlugIn::notFoundShowsNothing()
{
    // The error reply carries a body, so the test can tell whether the text of a failed download
    // reaches the editor.
    QVERIFY(
        AddBytes(QStringLiteral("gone.txt"), QByteArray("never shown"), QJsonObject{{QStringLiteral("status"), 404}}));
    TZavTextViewerWidget plugIn(m_stack);
    QVERIFY(plugIn.Play(m_fakes.Url(QStringLiteral("gone.txt")), 0));
    QTRY_VERIFY(m_fakes.Fakes().FileStats(QStringLiteral("gone.txt")).value(QStringLiteral("requests")).toInt() >= 1);
    // The request is counted before the reply has been handled, and that nothing appears can only
    // be checked after some time has passed.
    QTest::qWait(300);
    QCOMPARE(Shown(plugIn), QString());
}

void TestTextViewerPlugIn::officeDocumentsReachTheProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("local, played") << QStringLiteral("report.xlsx") << false;
    QTest::newRow("local, capital suffix") << QStringLiteral("REPORT.PPTX") << false;
    QTest::newRow("dropped on the view") << QStringLiteral("dropped.docx") << true;
}

// Byte for byte, by the converter's SHA-256 of its input.
void TestTextViewerPlugIn::officeDocumentsReachTheProgram()
{
    QFETCH(QString, name);
    QFETCH(bool, dropped);
    QByteArray bytes(70000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) & 0xFF);
    bytes.replace(0, 4, "PK\x03\x04"); // the converter takes only what looks like its type
    const QString path = m_dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    TTextViewerOffice::Runs(m_dir, true);
    TZavTextViewerWidget plugIn(m_stack);
    if (dropped) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // A drop is preceded by a drag enter, so both are sent. sendEvent delivers them before it
        // returns, which lets the events use the local mime data.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plugIn.Viewer()->View(), &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(plugIn.Viewer()->View(), &drop);
    } else {
        QVERIFY(plugIn.Play(path, 0));
    }
    QList<QJsonObject> runs;
    QTRY_VERIFY((runs = TTextViewerOffice::Runs(m_dir), !runs.isEmpty()));
    QCOMPARE(runs.first().value(QStringLiteral("sha256")).toString().toLatin1(),
             QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // Both sides are lowered because REPORT.PPTX may reach the converter with its suffix in either
    // case.
    QVERIFY(runs.first()
                .value(QStringLiteral("argv"))
                .toArray()
                .last()
                .toString()
                .toLower()
                .endsWith(QFileInfo(name).suffix().toLower()));
    QVERIFY(plugIn.Stop());
}

void TestTextViewerPlugIn::stopEndsTheConversion()
{
    // Set before Play, so the converter starts in the mode that does not finish and is still
    // running when Stop is called.
    qputenv("FAKE_SOFFICE_MODE", "hang");
    const QString path = m_dir.filePath(QStringLiteral("long.doc"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("a document that takes long");
    file.close();
    TZavTextViewerWidget plugIn(m_stack);
    QVERIFY(plugIn.Play(path, 0));
    QTRY_VERIFY(TOfficeAppManager::Instance()->ConverterPid() > 0);
    QVERIFY(plugIn.Stop());
    // A plain comparison without polling: Stop must have ended the converter by the time it
    // returns.
    QCOMPARE(TOfficeAppManager::Instance()->ConverterPid(), qint64(0));
    // The environment belongs to the whole test process, so the mode is put back for converters
    // started later.
    qputenv("FAKE_SOFFICE_MODE", "pdf");
}

QTEST_MAIN(TestTextViewerPlugIn)
#include "TestTextViewerPlugIn.moc"
