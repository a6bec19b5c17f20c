/*
 * Opens books by URL in a real TPdfReaderWidget and watches how the view copes when the download
 * fails or is cut short by the user. The fake service starts once and is reset before each test.
 * Failures are followed through the view's signal and the text on its loading page. Leaving is
 * judged by the time the call takes.
 */
#include "app/THttpCommon.h"
#include "library/TDownloadManager.h"
#include "pdf/TPdfReaderWidget.h"
#include "tests/library/TDownloadFakes.h"
#include "widgets/TLoadingWidget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The page view over network books from the stand-in's file service: failed downloads end on
// the failure page, and closing, reopening or destroying the view mid-download never hangs.
class TestPdfReaderNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void failedDownloads_data();
    void failedDownloads();
    void leaveMidDownload_data();
    void leaveMidDownload();

private:
    TDownloadFakes fakes;
};

void TestPdfReaderNetwork::initTestCase()
{
    QVERIFY(fakes.Start());
    TDownloadManager::Instance();
}

void TestPdfReaderNetwork::init()
{
    QVERIFY(fakes.Fakes().Reset());
}

void TestPdfReaderNetwork::cleanupTestCase()
{
    TDownloadManager::Shutdown();
    THttpCommon::Shutdown();
}

void TestPdfReaderNetwork::failedDownloads_data()
{
    QTest::addColumn<QJsonObject>("modes");
    QTest::newRow("404") << QJsonObject{{QStringLiteral("status"), 404}, {QStringLiteral("statusWithFile"), true}};
    QTest::newRow("no length") << QJsonObject{{QStringLiteral("chunked"), true}};
    QTest::newRow("cut") << QJsonObject{{QStringLiteral("cutAfter"), 100000}};
    // Without modes the download itself succeeds, so this row fails only when the bytes are opened
    // as a PDF.
    QTest::newRow("not a book") << QJsonObject();
}

void TestPdfReaderNetwork::failedDownloads()
{
    QFETCH(QJsonObject, modes);
    QVERIFY(fakes.AddFile(QStringLiteral("bad"), 300000, modes));
    TPdfReaderWidget view;
    view.resize(900, 700);
    view.show();
    QSignalSpy opened(&view, &TPdfReaderWidget::sigOpenFlag);
    // True only says that opening has begun; the outcome comes later through sigOpenFlag. It has
    // to come after Open() returns, because wait() counts only signals sent while it waits.
    QVERIFY(view.Open(fakes.Url(QStringLiteral("bad"))));
    QVERIFY(opened.wait(30000));
    QCOMPARE(opened.first().first().toBool(), false);
    QCOMPARE(view.LoadingWidget()->findChild<QLabel*>(QStringLiteral("ProgressValueLbl"))->text(),
             QString::fromUtf8("打开PDF失败！"));
    // One range on record shows that a failed download isn't tried again.
    QCOMPARE(fakes.Ranges(QStringLiteral("bad")).size(), 1);
}

void TestPdfReaderNetwork::leaveMidDownload_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("close") << "close";
    QTest::newRow("open another") << "open";
    QTest::newRow("destroy") << "destroy";
}

void TestPdfReaderNetwork::leaveMidDownload()
{
    QFETCH(QString, how);
    QVERIFY(fakes.AddFile(QStringLiteral("slow"), 400000, QJsonObject{{QStringLiteral("throttle"), 40000}}));
    // Held by pointer so that the destroy row can end the view's life at a chosen moment.
    auto view = std::make_unique<TPdfReaderWidget>();
    view->show();
    QVERIFY(view->Open(fakes.Url(QStringLiteral("slow"))));
    // Lets the event loop start the throttled download. The timer starts afterwards, so it
    // measures only the act of leaving.
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    if (how == QLatin1String("close"))
        view->Close();
    else if (how == QLatin1String("open"))
        view->Open(QStringLiteral("/nonexistent/book.pdf"));
    else
        view.reset();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    // Destroys the view after a close or a second open; in the destroy row the pointer is already
    // empty and nothing happens.
    view.reset();
}

QTEST_MAIN(TestPdfReaderNetwork)
#include "TestPdfReaderNetwork.moc"
