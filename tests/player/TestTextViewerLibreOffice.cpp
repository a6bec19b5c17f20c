// The text plug-in with the installed LibreOffice: a remote "X.DOCX" hides the plug-in and the
// office viewer shows the converted document (skipped without LibreOffice).
#include "app/THttpCommon.h"
#include "library/TDownloadManager.h"
#include "player/TOfficeAppManager.h"
#include "player/TZavTextViewerWidget.h"
#include "tests/library/TDownloadFakes.h"

#include <QLabel>
#include <QProcess>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Takes the place of the real PDF widget in the office viewer. A label holding the path is enough
// here, because the test checks that a document was finished and not how its pages look.
QWidget* StandInPdf(const QString& path, QWidget* parent)
{
    return new QLabel(path, parent);
}

} // namespace

class TestTextViewerLibreOffice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void remoteDocumentIsShownByTheOfficeViewer();

private:
    QTemporaryDir m_dir;
    TDownloadFakes m_fakes;
    QByteArray m_docx;
};

void TestTextViewerLibreOffice::initTestCase()
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QProcess fixtures;
    // The script writes its documents into m_dir, and the conversion below takes words.fodt from
    // there, so this process must have ended with code 0 first.
    fixtures.start(qEnvironmentVariable("TAVELO_PYTHON3", QStringLiteral("python3")),
                   {qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/make_office_docs.py"),
                    m_dir.path()});
    QVERIFY(fixtures.waitForFinished(60000) && fixtures.exitCode() == 0);
    QProcess convert;
    convert.setProcessChannelMode(QProcess::MergedChannels);
    // The profile lies inside m_dir, so this run neither touches the user's own settings nor hands
    // its work to a LibreOffice that is already open on the default profile.
    convert.start(soffice, {QStringLiteral("-env:UserInstallation=")
                                + QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("profile"))).toString(),
                            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                            QStringLiteral("docx"), QStringLiteral("--outdir"), m_dir.path(),
                            m_dir.filePath(QStringLiteral("words.fodt"))});
    QVERIFY2(convert.waitForFinished(120000) && convert.exitCode() == 0, convert.readAll().constData());
    m_docx = TDownloadFakes::ReadFile(m_dir.filePath(QStringLiteral("words.docx")));
    // A .docx file is a ZIP package, so these four bytes show that the converter wrote a real one.
    QVERIFY(m_docx.startsWith("PK\x03\x04"));
    QVERIFY(m_fakes.Start());
    QVERIFY(
        m_fakes.Fakes().AddFile(QJsonObject{{QStringLiteral("name"), QStringLiteral("X.DOCX")},
                                            {QStringLiteral("bodyBase64"), QString::fromLatin1(m_docx.toBase64())}}));
    TOfficeAppManager::Instance()->SetPdfWidgetFactory(&StandInPdf);
}

void TestTextViewerLibreOffice::cleanupTestCase()
{
    TOfficeAppManager::Shutdown();
    TDownloadManager::Shutdown();
    THttpCommon::Shutdown();
}

void TestTextViewerLibreOffice::remoteDocumentIsShownByTheOfficeViewer()
{
    // The stack is declared before the plug-in and so destroyed after it. In the other order the
    // parent would delete a child that lives on the call stack.
    QStackedWidget stack;
    TZavTextViewerWidget plugIn(&stack);
    stack.show();
    plugIn.show();
    // The spy is attached before Play, so a signal sent early is still counted.
    QSignalSpy finished(TOfficeAppManager::Instance(), &TOfficeAppManager::DocumentFinished);
    QVERIFY(plugIn.Play(m_fakes.Url(QStringLiteral("X.DOCX")), 0));
    QTRY_VERIFY(plugIn.isHidden());
    // A real conversion can take far longer than the default five seconds of QTRY_VERIFY.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 180000);
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(plugIn.Stop());
}

QTEST_MAIN(TestTextViewerLibreOffice)
#include "TestTextViewerLibreOffice.moc"
