// The road of a printed code to a PDF book on the player page: the player manager takes a
// ".zozu" whose code 00001 holds a book with hot-area link data, libmediavault serves it on
// loopback, the page hands it to the PDF plug-in, which fetches it whole and shows its areas. A
// click on an area makes it current and asks the manager for nothing.
#include "content/MediaServerLibrary.h"
#include "content/records/TLocalGoodsInfo.h"
#include "pdf/TAbstractFile.h"
#include "pdf/TPDFPageControlWidget.h"
#include "pdf/TPdfDocument.h"
#include "pdf/TPdfPageLayout.h"
#include "pdf/TPdfReaderWidget.h"
#include "pdf/TPdfViewer.h"
#include "pdf/TZavPdfViewerWidget.h"
#include "player/TPlayerManager.h"
#include "player/TPlayerStackedWidget.h"
#include "player/TPlayerWidget.h"
#include "tests/content/TContentFixtures.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/pdf/TReaderBooks.h"
#include "tests/support/THttpTestConfig.h"

#include <QJsonArray>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
const quint64 kPrefix = 1234567890;

// The areas as the view holds them: suffix and outline, without the ids each read makes anew.
QStringList Areas(const QList<TPdfSourceData>& list)
{
    QStringList areas;
    for (const TPdfSourceData& area : list) {
        QStringList points;
        for (const QPoint& p : area.PointLists().value(0))
            points << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
        areas << area.Suffix() + QLatin1Char(':') + points.join(QLatin1Char(' '));
    }
    return areas;
}
} // namespace

class TestPdfRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void codeShowsTheBookWithItsAreas();

private:
    TReaderBooks books;
    QTemporaryDir dir;
    QString zozu;
    TFakeServices fake;
    std::unique_ptr<MediaServerLibrary> library;
};

void TestPdfRoad::initTestCase()
{
    const QString book = books.HotAreaBook();
    QVERIFY(!book.isEmpty());
    const QJsonObject resource{{QStringLiteral("UUID"), QStringLiteral("r1")},
                               {QStringLiteral("type"), QStringLiteral("pdf")},
                               {QStringLiteral("Format"), QStringLiteral("pdf")},
                               {QStringLiteral("Path"), QStringLiteral("books/hot.pdf")},
                               {QStringLiteral("data"), QJsonObject{{QStringLiteral("file"), book}}}};
    const QJsonObject link{{QStringLiteral("code"), QStringLiteral("123456789000001")},
                           {QStringLiteral("refs"), QJsonArray{QStringLiteral("r1")}}};
    zozu = TContentFixtures::ZozuIn(
        dir, QStringLiteral("12_road.zozu"),
        QJsonObject{{QStringLiteral("links"), QJsonArray{link}}, {QStringLiteral("resources"), QJsonArray{resource}}});
    QVERIFY(!zozu.isEmpty());
    library = std::make_unique<MediaServerLibrary>(qEnvironmentVariable("TAVELO_BIN_DIR")
                                                   + QStringLiteral("/libmediavault.so"));
    QVERIFY(library->Loaded());
    QVERIFY(fake.Start({}));
    QVERIFY(THttpTestConfig::ResetFakeServices(fake));
}

void TestPdfRoad::cleanupTestCase()
{
    fake.Stop();
}

void TestPdfRoad::codeShowsTheBookWithItsAreas()
{
    TLocalGoodsInfo goods;
    goods.path = zozu;
    goods.fileType = 2;
    goods.prefixCode = QString::number(kPrefix);
    goods.version = 1;
    TPlayerManager::TSettings settings;
    settings.candidates = [goods](const TZavCode&) { return QList<TLocalGoodsInfo>{goods}; };
    settings.library = library.get();
    settings.useDefaultLibrary = false;
    settings.pauseMs = 0;
    auto manager = std::make_unique<TPlayerManager>(std::move(settings));
    auto page = std::make_unique<TPlayerWidget>(
        nullptr, manager.get(), [](PlayerPluginCategory category, QStackedWidget* stack) {
            return category == PPC_Pdf ? new TZavPdfViewerWidget(stack) : TPlayerWidget::DefaultPlugIn(category, stack);
        });
    page->resize(1200, 1000);
    page->show();
    auto* plugIn = page->findChild<TZavPdfViewerWidget*>();
    QVERIFY(plugIn);
    TPdfReaderWidget* view = plugIn->Viewer()->PageView();
    // As the main window's page host does: a sent list brings the player page forward.
    TPlayerWidget* shown = page.get();
    connect(manager.get(), &TPlayerManager::PlayStatusChanged, shown, [shown](EPlayStatus status) {
        if (status == PlayListSent)
            shown->Load(QUrl(QStringLiteral("tavelo://player")));
    });
    QSignalSpy lists(manager.get(), &TPlayerManager::SigPlayListUrl);
    QSignalSpy opened(view, &TPdfReaderWidget::sigOpenFlag);
    QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 30000);
    QVERIFY(opened.first().first().toBool());
    QVERIFY(view->Document()->File()->inherits("TNetworkFile"));
    QCOMPARE(page->CurrentPlugIn(), plugIn);
    plugIn->Viewer()->ToolBar()->findChild<QPushButton*>(QStringLiteral("ZavHotAreaBtn"))->click();
    const QStringList served = Areas(view->SourceList());
    QCOMPARE(served.size(), 2);
    QVERIFY(served.first().startsWith(QLatin1String("7:")));
    // A click on the second area makes it current; the manager hears nothing of it.
    QSignalSpy current(view, &TPdfReaderWidget::CurrentSourceChange);
    const TPdfSourceData second = view->SourceList().at(1);
    const QPoint inside = view->Layout()->PageToView(0, QPointF(350, 792 - 150)).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, inside);
    QCOMPARE(view->CurrentSourceId(), second.Id());
    QCOMPARE(current.count(), 1);
    QTest::qWait(300);
    QCOMPARE(lists.size(), 1);
    // The same book dropped shows the same areas.
    opened.clear();
    const QString local = dir.filePath(QStringLiteral("dropped.pdf"));
    QVERIFY(QFile::copy(books.Path(QStringLiteral("hot.pdf")), local));
    emit view->sigDragFileEnter(local, QStringLiteral("dropped.pdf"));
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 30000);
    QVERIFY(opened.first().first().toBool());
    plugIn->Viewer()->ToolBar()->findChild<QPushButton*>(QStringLiteral("ZavHotAreaBtn"))->click();
    QCOMPARE(Areas(view->SourceList()), served);
    page.reset();
    manager.reset();
}

QTEST_MAIN(TestPdfRoad)
#include "TestPdfRoad.moc"
