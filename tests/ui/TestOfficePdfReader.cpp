// The office-document window shows LibreOffice's PDF in the program's PDF reader.
#include "pdf/TPdfReaderWidget.h"
#include "player/TOfficeAppManager.h"
#include "ui/TOfficePdfReader.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Runs the whole path once: a script writes sample documents, soffice converts one of them, and
// the manager's window must show the result in a TPdfReaderWidget. The test is skipped where
// soffice is not found.
class TestOfficePdfReader : public QObject
{
    Q_OBJECT
private slots:
    void documentInTheReader();
};

void TestOfficePdfReader::documentInTheReader()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QTemporaryDir dir;
    const QString python = qEnvironmentVariable("TAVELO_PYTHON3", QStringLiteral("python3"));
    // execute() blocks until the script ends and returns its exit code, so the document exists
    // when it is opened below.
    QCOMPARE(QProcess::execute(python, {qEnvironmentVariable("TAVELO_SOURCE_DIR")
                                            + QStringLiteral("/tests/fixtures/make_office_docs.py"),
                                        dir.path()}),
             0);
    QFile docx(dir.filePath(QStringLiteral("words.docx")));
    QVERIFY(docx.open(QIODevice::ReadOnly));
    // Done before the document is opened, so that the window takes the program's reader for its
    // PDF.
    TOfficePdfReader::Install();
    TOfficeAppManager* manager = TOfficeAppManager::Instance();
    QSignalSpy finished(manager, &TOfficeAppManager::DocumentFinished);
    QVERIFY(manager->openDocument(docx.readAll(), QStringLiteral("docx")));
    // Allows up to 100 seconds for the conversion.
    QVERIFY(finished.wait(100000));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(qobject_cast<TPdfReaderWidget*>(manager->Window()->PdfWidget()));
    manager->closeAllServer();
    TOfficeAppManager::Shutdown();
}

QTEST_MAIN(TestOfficePdfReader)
#include "TestOfficePdfReader.moc"
