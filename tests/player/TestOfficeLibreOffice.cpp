#include "player/TOfficeAppManager.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that cannot be started also makes waitForFinished return false, so a missing tool
    // ends like a run over 90 seconds, a crash or a nonzero exit code.
    const bool ok = process.waitForFinished(90000) && process.exitStatus() == QProcess::NormalExit
                    && process.exitCode() == 0;
    if (output)
        *output = process.readAll();
    return ok;
}

// The label's text is the PDF's path, which the test takes back from the window's widget to hand
// the file to mutool.
QWidget* StandInPdf(const QString& path, QWidget* parent)
{
    auto* label = new QLabel(path, parent);
    label->setObjectName(L("StandInPdf"));
    return label;
}

} // namespace

// The office-document viewer with the installed LibreOffice: every converted suffix ends in a PDF
// that holds the fixture's words.
class TestOfficeLibreOffice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void documentBecomesPdf_data();
    void documentBecomesPdf();
    void randomBytesGiveTheMessage();

private:
    QTemporaryDir m_dir;
};

void TestOfficeLibreOffice::initTestCase()
{
    // A skip in initTestCase skips the whole class, so a machine without LibreOffice reports no
    // failures.
    const QString soffice = QStandardPaths::findExecutable(L("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QVERIFY(m_dir.isValid());
    const QString python = qEnvironmentVariable("TAVELO_PYTHON3", L("python3"));
    QVERIFY(
        Run(python, {qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/make_office_docs.py"),
                     m_dir.path()}));
    // A profile of its own keeps the conversions apart from the user's settings and from an office
    // that is already running.
    const QString profile = L("-env:UserInstallation=") + QUrl::fromLocalFile(m_dir.filePath(L("profile"))).toString();
    const QStringList common{profile, L("--headless"), L("--norestore"), L("--convert-to")};
    // LibreOffice keeps the base name, so words.fodt becomes words.doc in the same folder. There
    // is no docx here because the script has to write words.docx itself.
    const QList<QPair<const char*, const char*>> made{{"doc", "words.fodt"},
                                                      {"xls", "words.fods"},
                                                      {"xlsx", "words.fods"},
                                                      {"ppt", "words.fodp"},
                                                      {"pptx", "words.fodp"}};
    for (const auto& pair : made) {
        QByteArray output;
        QVERIFY2(Run(soffice,
                     common + QStringList{L(pair.first), L("--outdir"), m_dir.path(), m_dir.filePath(L(pair.second))},
                     &output),
                 output.constData());
    }
    TOfficeAppManager::Instance()->SetPdfWidgetFactory(&StandInPdf);
}

void TestOfficeLibreOffice::cleanup()
{
    TOfficeAppManager::Instance()->closeAllServer();
}

void TestOfficeLibreOffice::cleanupTestCase()
{
    TOfficeAppManager::Shutdown();
}

void TestOfficeLibreOffice::documentBecomesPdf_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("words");
    QTest::newRow("docx, written here") << L("docx") << L("Tavelo fixture text");
    QTest::newRow("doc") << L("doc") << L("Tavelo fixture text");
    QTest::newRow("xls") << L("xls") << L("Tavelo fixture sheet");
    QTest::newRow("xlsx") << L("xlsx") << L("Tavelo fixture sheet");
    QTest::newRow("ppt") << L("ppt") << L("Tavelo fixture slides");
    QTest::newRow("pptx") << L("pptx") << L("Tavelo fixture slides");
}

void TestOfficeLibreOffice::documentBecomesPdf()
{
    QFETCH(QString, suffix);
    QFETCH(QString, words);
    QFile fixture(m_dir.filePath(L("words.") + suffix));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    TOfficeAppManager* manager = TOfficeAppManager::Instance();
    // The spy has to exist before openDocument, since a refusal is signalled during that call.
    QSignalSpy finished(manager, &TOfficeAppManager::DocumentFinished);
    QVERIFY(manager->openDocument(fixture.readAll(), suffix));
    QVERIFY(finished.wait(100000));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(manager->Window()->State(), TOfficeDocumentWindow::Shown);
    const QString pdf = qobject_cast<QLabel*>(manager->Window()->PdfWidget())->text();
    QByteArray text;
    QVERIFY(Run(L("mutool"), {L("draw"), L("-F"), L("txt"), L("-o"), L("-"), pdf}, &text));
    // simplified() turns line breaks and runs of spaces into single spaces, so words that the PDF
    // sets on two lines are still found.
    QVERIFY2(QString::fromUtf8(text).simplified().contains(words), text.constData());
}

void TestOfficeLibreOffice::randomBytesGiveTheMessage()
{
    QByteArray bytes(20000, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    TOfficeAppManager* manager = TOfficeAppManager::Instance();
    QSignalSpy finished(manager, &TOfficeAppManager::DocumentFinished);
    // LibreOffice would read them as text; a .docx is always a zip archive.
    QVERIFY(!manager->openDocument(bytes, L("docx")));
    // The event loop has not run since the call, so the one signal counted here was emitted inside
    // openDocument.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(manager->Window()->Message(), L("This document could not be shown."));
    QVERIFY(manager->JobDir().isEmpty());
}

QTEST_MAIN(TestOfficeLibreOffice)
#include "TestOfficeLibreOffice.moc"
