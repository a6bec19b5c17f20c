/*
 * Runs the PDF viewer plug-in inside a stacked widget and follows a book from the request to the
 * opened view. init() builds the stack from an empty page and the plug-in; cleanup() destroys it
 * and checks that the shared TPDFReaderControl is gone too. Books arrive by JSON request, by
 * Play() or by a drop signal, and WaitOpen() then runs the event loop until the page view reports
 * the outcome. Opening is asynchronous, so what a request sets at once is checked before
 * WaitOpen(), and what the loaded book sets is checked after it.
 */
#include "app/TSignalBridgeManager.h"
#include "pdf/TPDFPageControlWidget.h"
#include "pdf/TPDFReaderControl.h"
#include "pdf/TPdfJumpPageWidget.h"
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfReaderWidget.h"
#include "pdf/TPdfViewer.h"
#include "pdf/TPdfZoomWidget.h"
#include "pdf/TZavPdfViewerWidget.h"
#include "tests/pdf/TReaderBooks.h"
#include "widgets/TLoadingWidget.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

namespace {
// The choice travels through an environment variable of the process, so it stays in force until
// the next call and must be made before the style is loaded.
void UseProgramDir(const char* name)
{
    qputenv("TAVELO_TEST_PROGRAM_DIR", QByteArray(TAVELO_PDF_SKIN_DIR "/") + name);
}

QString Request(const QString& path, const QString& session = QString(), bool withSize = true)
{
    QJsonObject request{{QStringLiteral("filePath"), path},
                        {QStringLiteral("fileName"), QStringLiteral("book.pdf")},
                        {QStringLiteral("MD5"), QStringLiteral("0123abcd")},
                        {QStringLiteral("sessionID"), session}};
    // Without a size the key is left out altogether, which the control reports as -1 and not as 0.
    if (withSize)
        request.insert(QStringLiteral("fileSize"), 4096);
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

// The reader control's slots, invoked by name as a host does.
void Deliver(const QString& request)
{
    // invokeMethod() returns false when no slot matches the name and argument type, so a changed
    // slot signature shows up here. The first slot takes the request in, the second acts on it.
    QVERIFY(QMetaObject::invokeMethod(TPDFReaderControl::Instance(), "OnReceiveData", Q_ARG(QString, request)));
    QVERIFY(QMetaObject::invokeMethod(TPDFReaderControl::Instance(), "OnDealWithReceiveData"));
}
} // namespace

class TestPdfViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void styleFromPacks_data();
    void styleFromPacks();
    void plugInOpensAnySuffix();
    void stopTwiceClosesTwice();
    void showWindowGoesToThePlayerPage();
    void requestTwiceShowsOnce();
    void requestValues_data();
    void requestValues();
    void emptyPathStillCleansOnce();
    void secondRequestClosesTheFirst();
    void openedBookResetsTheToolBar();
    void failedBookAfterAnotherSaysSo();
    void downloadProgress_data();
    void downloadProgress();
    void newControlReplacesTheOld();

private:
    bool WaitOpen();

    // Creates the book files and gives paths for further files that a test writes itself.
    TReaderBooks books;
    QString hotBook;
    QString plainBook;
    std::unique_ptr<QStackedWidget> stack;
    // Owned by the stack through its Qt parent, so it is valid only until stack.reset().
    TZavPdfViewerWidget* plugIn = nullptr;
};

void TestPdfViewer::initTestCase()
{
    // Made once for the whole run. The hot-area book has ten pages and the plain one three, so a
    // page count tells which of them is open.
    hotBook = books.HotAreaBook();
    plainBook = books.Make(QStringLiteral("plain"), QJsonObject{{QStringLiteral("pageCount"), 3}});
    QVERIFY(!hotBook.isEmpty() && !plainBook.isEmpty());
}

void TestPdfViewer::init()
{
    // Set before the plug-in is built, so that a directory chosen by an earlier style row does not
    // carry over.
    UseProgramDir("none");
    stack = std::make_unique<QStackedWidget>();
    // The empty page comes first and is therefore the current one, which lets a test see the
    // switch to the plug-in.
    stack->addWidget(new QWidget);
    plugIn = new TZavPdfViewerWidget(stack.get());
    stack->addWidget(plugIn);
    stack->resize(1100, 900);
    stack->show();
    QVERIFY(QTest::qWaitForWindowExposed(stack.get()));
}

void TestPdfViewer::cleanup()
{
    stack.reset();
    // The control must go with the viewer that owns it; one left over would reach into the next
    // test.
    QVERIFY(!TPDFReaderControl::Instance());
}

// True only if the page view reports success within 30 seconds; a failed open and a timeout both
// give false. The spy starts here, so call this before the event loop runs again after a request,
// or the signal is missed.
bool TestPdfViewer::WaitOpen()
{
    QSignalSpy opened(plugIn->Viewer()->PageView(), &TPdfReaderWidget::sigOpenFlag);
    return opened.wait(30000) && opened.first().first().toBool();
}

void TestPdfViewer::styleFromPacks_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("contains");
    // An empty second value means that the style sheet itself must be empty, not that any sheet
    // will do.
    QTest::newRow("no pack: empty style") << QByteArray("none") << "";
    QTest::newRow("only the capital QSS line") << QByteArray("lines") << "second";
    QTest::newRow("RCC in capitals is no pack") << QByteArray("capital") << "";
    QTest::newRow("the program's pack") << QByteArray("real") << "TPDFPageControlWidget";
}

void TestPdfViewer::styleFromPacks()
{
    QFETCH(QByteArray, program);
    QFETCH(QString, contains);
    UseProgramDir(program.constData());
    // This viewer's control replaces the one that init() created. It is destroyed at the end of
    // the function, so cleanup() still finds none.
    TPdfViewer viewer;
    // Loading counts as successful even in the rows that end with an empty style.
    QVERIFY(viewer.LoadStyle());
    QCOMPARE(viewer.objectName(), QStringLiteral("TMainWindow"));
    if (contains.isEmpty()) {
        QVERIFY(viewer.styleSheet().isEmpty());
    } else {
        QVERIFY(viewer.styleSheet().contains(contains));
        // A check for the expected text alone would also accept a sheet joined from several
        // entries, so the other two words are ruled out.
        QVERIFY(!viewer.styleSheet().contains(QLatin1String("first")));
        QVERIFY(!viewer.styleSheet().contains(QLatin1String("third")));
    }
}

void TestPdfViewer::plugInOpensAnySuffix()
{
    QCOMPARE(plugIn->SupportedFormats(), QStringList{QStringLiteral("pdf")});
    QCOMPARE(plugIn->GetType(), 7);
    // The plug-in lists only pdf as a format, yet Play() has to open the same content under
    // another suffix. The ten pages prove that the book was really read.
    const QString odd = books.Path(QStringLiteral("book.bin"));
    QVERIFY(QFile::copy(hotBook, odd));
    QVERIFY(plugIn->Play(odd, 0));
    QVERIFY(WaitOpen());
    QVERIFY(!plugIn->Viewer()->isHidden());
    QCOMPARE(plugIn->Viewer()->ToolBar()->JumpWidget()->PageCount(), 10);
}

void TestPdfViewer::stopTwiceClosesTwice()
{
    QVERIFY(plugIn->Play(hotBook, 0));
    QVERIFY(WaitOpen());
    QSignalSpy closed(TPDFReaderControl::Instance(), &TPDFReaderControl::close);
    QVERIFY(plugIn->Stop());
    // The second call finds the book already closed and must still succeed and send close again.
    QVERIFY(plugIn->Stop());
    QCOMPARE(closed.count(), 2);
    QVERIFY(plugIn->Viewer()->PageView()->isHidden());
    // A later play shows the page view again.
    QVERIFY(plugIn->Play(hotBook, 0));
    // Checked before WaitOpen(): the view is visible from the start of the play, not only once the
    // book is open.
    QVERIFY(!plugIn->Viewer()->PageView()->isHidden());
    QVERIFY(WaitOpen());
}

void TestPdfViewer::showWindowGoesToThePlayerPage()
{
    QSignalSpy urls(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
    QCOMPARE(stack->currentIndex(), 0);
    // Taking in the request is enough to bring up the player page: the path is empty and
    // OnDealWithReceiveData() is not called.
    TPDFReaderControl::Instance()->OnReceiveData(Request(QString()));
    QCOMPARE(urls.count(), 1);
    QCOMPARE(urls.first().first().toUrl(), QUrl(QStringLiteral("tavelo://player")));
    QCOMPARE(stack->currentWidget(), plugIn);
}

void TestPdfViewer::requestTwiceShowsOnce()
{
    TPDFReaderControl* control = TPDFReaderControl::Instance();
    QSignalSpy shows(control, &TPDFReaderControl::showWindow);
    const QString request = Request(hotBook);
    control->OnReceiveData(request);
    // A second receipt before the first is dealt with shows nothing more. Dealing with it ends
    // that state, so the third receipt raises the count to 2.
    control->OnReceiveData(request);
    QCOMPARE(shows.count(), 1);
    control->OnDealWithReceiveData();
    control->OnReceiveData(request);
    QCOMPARE(shows.count(), 2);
}

void TestPdfViewer::requestValues_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("md5");
    // The three ways in leave different sizes: 4096 as sent, -1 for a missing key and 0 for a
    // dropped file, which also has no MD5.
    QTest::newRow("request with a size") << "size" << qint64(4096) << "0123abcd";
    QTest::newRow("request without a size") << "nosize" << qint64(-1) << "0123abcd";
    QTest::newRow("dropped file") << "drop" << qint64(0) << "";
}

void TestPdfViewer::requestValues()
{
    QFETCH(QString, how);
    QFETCH(qint64, size);
    QFETCH(QString, md5);
    TPDFReaderControl* control = TPDFReaderControl::Instance();
    QSignalSpy changes(control, &TPDFReaderControl::changeBook);
    // A drop enters through the page view's own signal and bypasses the request slots, so
    // changeBook stays silent.
    if (how == QLatin1String("drop"))
        emit plugIn->Viewer()->PageView()->sigDragFileEnter(hotBook, QStringLiteral("hot.pdf"));
    else
        Deliver(Request(hotBook, QStringLiteral("s1"), how == QLatin1String("size")));
    QCOMPARE(changes.count(), how == QLatin1String("drop") ? 0 : 1);
    QCOMPARE(control->CurrentPath(), hotBook);
    QCOMPARE(control->FileSize(), size);
    QCOMPARE(control->Md5(), md5);
    // The requests set both session id and MD5, while a drop leaves both empty.
    QCOMPARE(control->SessionId().isEmpty(), md5.isEmpty());
    // The control already counts as open while the page view is still loading and shows its
    // opening text.
    QVERIFY(control->IsOpen());
    QCOMPARE(
        plugIn->Viewer()->PageView()->LoadingWidget()->findChild<QLabel*>(QStringLiteral("ProgressValueLbl"))->text(),
        QStringLiteral("Opening..."));
    QVERIFY(WaitOpen());
    QVERIFY(plugIn->Viewer()->PageView()->LoadingWidget()->isHidden());
}

// The first request runs the cache cleaner over the part-record file's folder, which names none:
// a session id that climbs out deletes nothing.
void TestPdfViewer::emptyPathStillCleansOnce()
{
    QTemporaryDir root;
    // Seen from a/b, the session id "../.." is the root itself, so a cleaner that followed it
    // would take keep.txt along.
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("a/b"))));
    QVERIFY(QFile(root.filePath(QStringLiteral("keep.txt"))).open(QIODevice::WriteOnly));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(root.filePath(QStringLiteral("a/b")));
    TPDFReaderControl* control = TPDFReaderControl::Instance();
    QSignalSpy changes(control, &TPDFReaderControl::changeBook);
    Deliver(Request(QString(), QStringLiteral("../..")));
    // The current directory belongs to the whole process. It is restored before the first check
    // because a failing check leaves the function at once.
    QDir::setCurrent(previous);
    // The cleaner exists although the empty path opened no book.
    QVERIFY(control->CacheCleaner());
    QCOMPARE(changes.count(), 0);
    QVERIFY(!control->IsOpen());
    QVERIFY(QFile::exists(root.filePath(QStringLiteral("keep.txt"))));
    QVERIFY(QDir(root.filePath(QStringLiteral("a/b"))).exists());
    // A broken request is dropped without a word.
    Deliver(QStringLiteral("[1, 2"));
    QCOMPARE(changes.count(), 0);
}

void TestPdfViewer::secondRequestClosesTheFirst()
{
    Deliver(Request(hotBook));
    QVERIFY(WaitOpen());
    TPDFPageControlWidget* bar = plugIn->Viewer()->ToolBar();
    QCOMPARE(bar->JumpWidget()->PageCount(), 10);
    QSignalSpy closing(plugIn->Viewer()->PageView(), &TPdfReaderWidget::sigOpenFlag);
    Deliver(Request(plainBook));
    // Reset and closed before the new book loads.
    QCOMPARE(bar->JumpWidget()->PageCount(), 0);
    QVERIFY(!plugIn->Viewer()->PageView()->IsOpen());
    // Only now does the event loop run, so the checks above saw the state between the two books.
    QVERIFY(WaitOpen());
    QCOMPARE(bar->JumpWidget()->PageCount(), 3);
}

// With a second book a rotate click gives a quarter turn and the first hot-area click shows.
void TestPdfViewer::openedBookResetsTheToolBar()
{
    Deliver(Request(hotBook));
    QVERIFY(WaitOpen());
    TPDFPageControlWidget* bar = plugIn->Viewer()->ToolBar();
    TPdfReaderWidget* view = plugIn->Viewer()->PageView();
    auto* rotate = bar->findChild<QPushButton*>(QStringLiteral("RotatePageBtn"));
    auto* areas = bar->findChild<QPushButton*>(QStringLiteral("ZavHotAreaBtn"));
    // Leaves a rotation of 2 and visible hot areas behind, the values that must not reach a later
    // book.
    rotate->click();
    rotate->click();
    areas->click();
    QVERIFY(view->IsHotAreasShown());
    QCOMPARE(view->Layout()->Rotation(), 2);
    // The zoom choice must not survive either; the combo is back at 100% after the next books.
    bar->findChild<QComboBox*>(QStringLiteral("PagePerCombo"))->setCurrentIndex(6);
    Deliver(Request(plainBook));
    QVERIFY(WaitOpen());
    Deliver(Request(hotBook));
    QVERIFY(WaitOpen());
    QCOMPARE(bar->findChild<QComboBox*>(QStringLiteral("PagePerCombo"))->currentText(), QStringLiteral("100%"));
    // One click gives 1; a rotation kept from the first book would have given 3.
    rotate->click();
    QCOMPARE(view->Layout()->Rotation(), 1);
    // The areas start hidden, so the next click shows them. A toggle left on would have hidden
    // them instead.
    QVERIFY(!view->IsHotAreasShown());
    areas->click();
    QVERIFY(view->IsHotAreasShown());
    QCOMPARE(view->SourceList().size(), 2);
    // The tool bar's page follows the view.
    bar->findChild<QPushButton*>(QStringLiteral("ButtonNextPage"))->click();
    // Index 1 is the second page: the click moved the view on from the first.
    QCOMPARE(bar->JumpWidget()->Current(), 1);
}

// A book that does not open after one that did: no page count of the first stays, the failure
// shows without the spinner, and the player page hears of it.
void TestPdfViewer::failedBookAfterAnotherSaysSo()
{
    // Both spies start before the first book, so their final counts cover the success and the
    // failure together.
    QSignalSpy shown(plugIn, &TPlayItemWidget::Shown);
    QSignalSpy failed(plugIn, &TPlayItemWidget::Failed);
    Deliver(Request(plainBook));
    QVERIFY(WaitOpen());
    TPDFPageControlWidget* bar = plugIn->Viewer()->ToolBar();
    QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("TotalPageLbl"))->text(), QStringLiteral("/3"));
    QCOMPARE(shown.count(), 1);
    const QString junk = books.Path(QStringLiteral("junk.pdf"));
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Bytes of one repeated value hold no PDF header, so the file exists and can be read but
    // cannot be opened as a book.
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    // WaitOpen() would give false for a timeout as well; a separate spy tells a reported failure
    // from a missing answer.
    QSignalSpy flag(plugIn->Viewer()->PageView(), &TPdfReaderWidget::sigOpenFlag);
    Deliver(Request(junk));
    QVERIFY(flag.wait(30000));
    QCOMPARE(flag.first().first().toBool(), false);
    QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("TotalPageLbl"))->text(), QString());
    QCOMPARE(bar->findChild<QLineEdit*>(QStringLiteral("LineEditIndexPage"))->text(), QString());
    QCOMPARE(bar->JumpWidget()->PageCount(), 0);
    TLoadingWidget* loading = plugIn->Viewer()->PageView()->LoadingWidget();
    // After a successful open this widget is hidden; here it has to stay to carry the failure
    // text.
    QVERIFY(!loading->isHidden());
    QCOMPARE(loading->Text(), QString::fromUtf8("打开PDF失败！"));
    QVERIFY(loading->findChild<QLabel*>(QStringLiteral("ProgressGifLbl"))->isHidden());
    // One failure for the second book, while the count of shown books stays at the first one's.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(shown.count(), 1);
}

void TestPdfViewer::downloadProgress_data()
{
    QTest::addColumn<qlonglong>("received");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<QString>("text");
    // 512 of 1024 is 50 percent. A total of 0 must give 0% without a division by it.
    QTest::newRow("half") << 512LL << 1024LL << "Loading progress:50%";
    QTest::newRow("no total") << 5LL << 0LL << "Loading progress:0%";
    // 3000000000 is above the largest signed 32-bit value, 2147483647, so both counts have to stay
    // 64 bits wide all the way to the text.
    QTest::newRow("beyond 2 GiB") << 3000000000LL << 6000000000LL << "Loading progress:50%";
}

void TestPdfViewer::downloadProgress()
{
    QFETCH(qlonglong, received);
    QFETCH(qlonglong, total);
    QFETCH(QString, text);
    // No request comes before this call: progress reaches the loading text without a book, and
    // before the event loop runs.
    TPDFReaderControl::Instance()->OnDownloadProgress(received, total);
    QCOMPARE(
        plugIn->Viewer()->PageView()->LoadingWidget()->findChild<QLabel*>(QStringLiteral("ProgressValueLbl"))->text(),
        text);
}

void TestPdfViewer::newControlReplacesTheOld()
{
    // A QPointer turns null when its object is destroyed, which lets the check below see the old
    // control go.
    QPointer<TPDFReaderControl> first = TPDFReaderControl::Instance();
    QVERIFY(first);
    // Building a second viewer is enough to destroy the first control and put a new one in its
    // place.
    auto second = std::make_unique<TPdfViewer>();
    QVERIFY(!first);
    QCOMPARE(TPDFReaderControl::Instance()->Reader(), second->PageView());
    // The first viewer no longer owns the control: destroying it leaves the second one's.
    stack.reset();
    QVERIFY(TPDFReaderControl::Instance());
    // Destroyed before cleanup(), which expects no control. The stack is already gone, so the
    // reset there does nothing.
    second.reset();
}

QTEST_MAIN(TestPdfViewer)
#include "TestPdfViewer.moc"
