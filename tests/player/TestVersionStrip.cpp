/*
 * Checks how the version strip merges local files with shop goods, lays them out as cards, scrolls
 * them and reacts to clicks. A test first gives the fake server its goods records and a reply to
 * the suffix search, then hands local files and a code to the strip and waits for the merged list.
 * Local files come first, followed by a card for each accepted goods id that no local file covers.
 * Record and cover updates reach the strip through signals of shared managers, which some tests
 * emit themselves. Each test gets a new strip and a reset server.
 */
#include "app/TCommonApp.h"
#include "app/THttpRequestManager.h"
#include "app/TSignalBridgeManager.h"
#include "library/TShopMapManager.h"
#include "library/TThumbnailManager.h"
#include "library/TZavGoodsInfoManager.h"
#include "player/TFileVersionWidget.h"
#include "player/TVersionIconView.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/support/THttpTestConfig.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

// The two codes differ in their prefix alone, 1234567890 against 1234567891, and share suffix 12.
// A late reply must therefore be told apart by more than the suffix.
const TZavCode kCodeA(0, 1234567890, 12, 0);
const TZavCode kCodeB(0, 1234567891, 12, 0);

// The path doubles as the publication name, and the prefix is kCodeA's even when a test shows the
// file under kCodeB. A non-empty goodsId ties the file to a shop record, which then gets no card
// of its own.
TZavFileInfo Local(const char* path, const char* goodsId = "")
{
    TZavFileInfo info;
    info.storage = 6;
    info.localPart.filePath = L(path);
    info.localPart.prefixCode = kCodeA.PrefixString();
    info.localPart.fileType = 2;
    info.localPart.publicationName = L(path);
    info.goodsPart.goodsId = L(goodsId);
    return info;
}

QList<TZavFileInfo> Locals(int count)
{
    QList<TZavFileInfo> files;
    for (int i = 0; i < count; ++i)
        files << Local(QByteArray("/books/v" + QByteArray::number(i) + ".zozu").constData());
    return files;
}

// The id is a JSON number here, while the search reply lists ids as strings: 41 and "41" have to
// meet in the strip. Version code "2" and info "Second" later appear on the card as "2,Second".
QJsonObject Goods(int id, const char* name, const QString& cover = QString())
{
    return {{L("id"), id},          {L("name"), L(name)},       {L("zavType"), L("zav")},
            {L("shopId"), L("12")}, {L("versionCode"), L("2")}, {L("versionInfo"), L("Second")},
            {L("cover"), cover}};
}

// Storage 1 marks a shop record, which is listed by name; other entries are listed by file path.
// The strip's order is kept, so comparing the result also checks that local files precede goods.
QStringList Names(const TFileVersionWidget& strip)
{
    QStringList names;
    for (const TZavFileInfo& version : strip.Versions())
        names << (version.storage == 1 ? version.goodsPart.name : version.localPart.filePath);
    return names;
}

// The 30 by 40 size fixes the 3:4 aspect that the cover test relies on. The buffer writes straight
// into the returned array.
QByteArray PngBytes(const QColor& colour)
{
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The version strip with the real code searcher, goods cache and cover store against the stand-in.
class TestVersionStrip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void cardsPlacedInTheArea();
    void scrolling_data();
    void scrolling();
    void candidateCoversItsShopGoods();
    void onlyTheSearchsRecordsCount();
    void lateReplyOfAnEarlierCode();
    void notAGoodsIdMakesNoCard();
    void localClickMovesTheDefault();
    void shopCardOpensItsGoodsPage();
    void localOnlyVersionTexts();
    void coverFollowsItsDownload();

private:
    QString SearchPath() const;
    bool SearchReplies(const QStringList& ids, int delayMs = 0);
    // SetInfo and the merge that follows the search.
    bool ShowVersions(const QList<TZavFileInfo>& files, int expected, const TZavCode& code = kCodeA);
    QStringList OpenedPages() const;

    TFakeServices m_fake;
    std::unique_ptr<TFileVersionWidget> m_strip;
    std::unique_ptr<QSignalSpy> m_links;
};

void TestVersionStrip::initTestCase()
{
    // Registering the list type lets Qt copy it into queued signal deliveries, which need a known
    // metatype.
    qRegisterMetaType<QList<TZavGoodsInfo>>();
    QVERIFY(m_fake.Start({}));
}

// Runs before each test and before each row of the scrolling data. The server and the goods
// manager are reset before the strip is built, so rules and records of one test do not carry over
// to the next.
void TestVersionStrip::init()
{
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
    TZavGoodsInfoManager::Shutdown();
    m_strip = std::make_unique<TFileVersionWidget>();
    // The width fits three cards exactly: 40 margin, three times 300, two gaps of 25 and 40 again
    // make 1030. Another width would upset the slot count and the positions expected below.
    m_strip->resize(1030, 140);
    m_strip->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_strip.get()));
    m_links = std::make_unique<QSignalSpy>(TSignalBridgeManager::Instance(), &TSignalBridgeManager::GoToUrl);
}

// The strip goes while the shared managers still exist, since cleanupTestCase shuts them down only
// after the last cleanup.
void TestVersionStrip::cleanup()
{
    m_links.reset();
    m_strip.reset();
}

void TestVersionStrip::cleanupTestCase()
{
    TZavGoodsInfoManager::Shutdown();
    TShopMapManager::Shutdown();
    TThumbnailManager::Shutdown();
    THttpRequestManager::Shutdown();
}

// Drops scheme, host and port from the base address, because the fake server's rules and its
// request log are looked up by path alone.
QString TestVersionStrip::SearchPath() const
{
    return QUrl(m_fake.BaseUrl(L("own"))).path() + L("/pgsm/v1/suffix/search");
}

// The rule answers a single search, so a test that searches twice has to add two rules. It must be
// in place before SetInfo triggers the request.
bool TestVersionStrip::SearchReplies(const QStringList& ids, int delayMs)
{
    QJsonObject rule{
        {L("path"), SearchPath()},
        {L("times"), 1},
        {L("body"), QJsonObject{{L("resultCode"), L("00000000")}, {L("data"), QJsonArray::fromStringList(ids)}}}};
    if (delayMs > 0)
        rule.insert(L("delayMs"), delayMs);
    return m_fake.AddRule(QJsonDocument(rule).toJson(QJsonDocument::Compact));
}

// Polls for up to 8 seconds until the count matches. If the count already matches after SetInfo,
// it returns at once without waiting for the search, so a test expecting no extra card must wait
// on its own. Names are not checked here and may arrive later than the count.
bool TestVersionStrip::ShowVersions(const QList<TZavFileInfo>& files, int expected, const TZavCode& code)
{
    m_strip->SetInfo(files, code);
    QElapsedTimer clock;
    clock.start();
    while (m_strip->Versions().size() != expected && clock.elapsed() < 8000)
        QTest::qWait(10);
    return m_strip->Versions().size() == expected;
}

// The page to open travels percent-encoded in the "url" query item of the signal's address. Full
// decoding restores characters such as "#", which the expected addresses contain.
QStringList TestVersionStrip::OpenedPages() const
{
    QStringList pages;
    for (const QList<QVariant>& call : *m_links)
        pages << QUrlQuery(call.first().toUrl()).queryItemValue(L("url"), QUrl::FullyDecoded);
    return pages;
}

void TestVersionStrip::cardsPlacedInTheArea()
{
    QVERIFY(ShowVersions(Locals(3), 3));
    QCOMPARE(m_strip->Slots(), 3);
    QList<int> xs;
    for (TVersionIconView* card : m_strip->Cards()) {
        QVERIFY(card->isVisible());
        QCOMPARE(card->size(), QSize(300, 140));
        xs << card->x();
    }
    // Neighbouring cards lie 325 apart, the 300 card width and a 25 gap: 40, 365, 690. The last
    // one ends at 990, which leaves 40 at the right.
    QCOMPARE(xs, (QList<int>{40, 365, 690}));
    QCOMPARE(m_strip->LeftButton()->objectName(), L("mpBtnLeft"));
    QCOMPARE(m_strip->RightButton()->width(), 15);
}

void TestVersionStrip::scrolling_data()
{
    QTest::addColumn<int>("versions");
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QList<int>>("firsts");
    QTest::addColumn<int>("shownCards");
    // With five versions in three slots the first shown index can reach 5 - 3 = 2. Three right
    // clicks therefore give 1, 2, 2 and three left clicks 1, 0, 0, so each end is also clicked
    // once too often.
    QTest::newRow("five: right to 2, left to 0") << 5 << L("RRRLLL") << QList<int>{1, 2, 2, 1, 0, 0} << 3;
    // Two versions leave a slot free, so there is nothing to scroll to and both cards stay
    // visible.
    QTest::newRow("two: right does nothing") << 2 << L("RL") << QList<int>{0, 0} << 2;
}

void TestVersionStrip::scrolling()
{
    QFETCH(int, versions);
    QFETCH(QString, clicks);
    QFETCH(QList<int>, firsts);
    QFETCH(int, shownCards);
    QVERIFY(ShowVersions(Locals(versions), versions));
    QList<int> seen;
    // The index is noted after every click, so a wrong step in the middle fails even if the final
    // position is right.
    for (const QChar click : clicks) {
        QTest::mouseClick(click == QLatin1Char('R') ? m_strip->RightButton() : m_strip->LeftButton(), Qt::LeftButton);
        seen << m_strip->FirstShown();
    }
    QCOMPARE(seen, firsts);
    int shown = 0;
    // isVisible stays true for a widget that merely lies outside its parent's area. The count thus
    // demands that cards outside the shown range are really hidden.
    for (TVersionIconView* card : m_strip->Cards())
        shown += card->isVisible() ? 1 : 0;
    QCOMPARE(shown, shownCards);
    QCOMPARE(m_strip->Cards().first()->Item().localPart.filePath, L("/books/v0.zozu"));
}

// The local file carries goods id 41 and the search also returns 41. The merge must count them as
// one version and keep the local card.
void TestVersionStrip::candidateCoversItsShopGoods()
{
    QVERIFY(m_fake.SetGoods({Goods(41, "Forty-one")}));
    QVERIFY(SearchReplies({L("41")}));
    // The expected count of 1 can hold before the search has answered, so this call alone does not
    // prove that the shop record was left out.
    QVERIFY(ShowVersions({Local("/books/own.zav", "41")}, 1));
    // The fetched record arrives later and must not add a second card.
    QTest::qWait(300);
    QCOMPARE(Names(*m_strip), QStringList{L("/books/own.zav")});
}

void TestVersionStrip::onlyTheSearchsRecordsCount()
{
    QVERIFY(m_fake.SetGoods({Goods(41, "Forty-one"), Goods(42, "Forty-two")}));
    QVERIFY(SearchReplies({L("41"), L("42")}));
    QVERIFY(ShowVersions({Local("/books/own.zozu")}, 3));
    // The three cards can exist before their records are fetched, so the names are awaited
    // separately from the count.
    QTRY_COMPARE_WITH_TIMEOUT(Names(*m_strip), (QStringList{L("/books/own.zozu"), L("Forty-one"), L("Forty-two")}),
                              8000);
    TZavGoodsInfo other;
    other.goodsId = L("99");
    other.name = L("Other");
    // Id 99 was not among the search's ids 41 and 42, so its record must be ignored. The
    // comparison follows without a wait and expects the strip to have handled the signal during
    // the emit.
    emit TZavGoodsInfoManager::Instance()->SigGoodsInfoListUpdated({other});
    QCOMPARE(Names(*m_strip), (QStringList{L("/books/own.zozu"), L("Forty-one"), L("Forty-two")}));
    // A list with only the changed record changes only its card.
    TZavGoodsInfo changed;
    changed.goodsId = L("42");
    changed.name = L("Forty-two, revised");
    changed.zavType = 1;
    emit TZavGoodsInfoManager::Instance()->SigGoodsInfoListUpdated({changed});
    QCOMPARE(Names(*m_strip), (QStringList{L("/books/own.zozu"), L("Forty-one"), L("Forty-two, revised")}));
    // The card's own label is read as well, because the version list could be updated while the
    // card on screen still shows the old title.
    QCOMPARE(m_strip->Cards().at(2)->TitleLabel()->text(), L("Forty-two, revised"));
    QCOMPARE(m_strip->Cards().at(1)->StateLabel()->text(), L("Undownload"));
    QCOMPARE(m_strip->Cards().at(1)->VersionLabel()->text(), L("2,Second"));
}

// The reply for kCodeA is held back 700 ms, and kCodeB is set in the meantime. When the old reply
// comes in, its goods 41 must not join the cards of the new code.
void TestVersionStrip::lateReplyOfAnEarlierCode()
{
    QVERIFY(m_fake.SetGoods({Goods(41, "Forty-one"), Goods(51, "Fifty-one")}));
    QVERIFY(SearchReplies({L("41")}, 700));
    m_strip->SetInfo({Local("/books/a.zozu")}, kCodeA);
    // The second rule is added only after the first request has reached the server, so that the
    // delayed reply with 41 goes to kCodeA's search and the one with 51 to kCodeB's.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake.Requests(SearchPath()).size(), 1, 8000);
    QVERIFY(SearchReplies({L("51")}));
    QVERIFY(ShowVersions({Local("/books/b.zozu")}, 2, kCodeB));
    QTRY_COMPARE_WITH_TIMEOUT(Names(*m_strip), (QStringList{L("/books/b.zozu"), L("Fifty-one")}), 8000);
    // The wait outlasts the 700 ms delay, so the old reply has had time to arrive before the names
    // are compared again.
    QTest::qWait(1200);
    QCOMPARE(Names(*m_strip), (QStringList{L("/books/b.zozu"), L("Fifty-one")}));
    // The first code's records, fetched meanwhile, are no longer the strip's.
    TZavGoodsInfo late;
    late.goodsId = L("41");
    late.name = L("Forty-one");
    emit TZavGoodsInfoManager::Instance()->SigGoodsInfoListUpdated({late});
    QCOMPARE(Names(*m_strip), (QStringList{L("/books/b.zozu"), L("Fifty-one")}));
}

// Of the two returned ids "12a" is not a number and is dropped, while "7" after it still gets its
// card: one local file and one shop record make 2.
void TestVersionStrip::notAGoodsIdMakesNoCard()
{
    QVERIFY(m_fake.SetGoods({Goods(7, "Seven")}));
    QVERIFY(SearchReplies({L("12a"), L("7")}));
    QVERIFY(ShowVersions({Local("/books/own.zozu")}, 2));
    QCOMPARE(m_strip->Versions().at(1).goodsPart.goodsId, L("7"));
}

void TestVersionStrip::localClickMovesTheDefault()
{
    // The stored choice names files that exist.
    QTemporaryDir dir;
    QList<TZavFileInfo> files = Locals(2);
    for (TZavFileInfo& file : files) {
        // Keeps the names v0.zozu and v1.zozu but moves them into the temporary folder, where the
        // next line creates the files.
        file.localPart.filePath = dir.filePath(QFileInfo(file.localPart.filePath).fileName());
        QVERIFY(THttpTestConfig::WriteFile(file.localPart.filePath, "zozu"));
    }
    files[0].localPart.preferred = true;
    QVERIFY(ShowVersions(files, 2));
    // The pointers are fetched once and used again after the click, so the strip has to update its
    // existing cards. Rebuilding them on a click would leave these pointers dangling.
    const QList<TVersionIconView*> cards = m_strip->Cards();
    QCOMPARE(cards.at(0)->property("state").toString(), L("default"));
    QTest::mouseClick(cards.at(1), Qt::LeftButton);
    QCOMPARE(cards.at(1)->property("state").toString(), L("default"));
    QCOMPARE(cards.at(1)->DefaultLabel()->text(), L("default"));
    QCOMPARE(cards.at(0)->property("state").toString(), L("normal"));
    // A card that is not the default shows three spaces, not an empty text.
    QCOMPARE(cards.at(0)->DefaultLabel()->text(), L("   "));
    // The choice is stored under the code's prefix. Only the start of the stored value is
    // compared, so text after the path does not matter.
    QVERIFY(
        TCommonApp::Instance()->GetDefaultPlayFilePath(kCodeA.PrefixString()).startsWith(files[1].localPart.filePath));
    QVERIFY(m_links->isEmpty());
}

void TestVersionStrip::shopCardOpensItsGoodsPage()
{
    QVERIFY(m_fake.SetGoods({Goods(123, "One-two-three")}));
    QVERIFY(SearchReplies({L("123")}));
    QVERIFY(ShowVersions({Local("/books/own.zozu")}, 2));
    // A click on a shop card opens its page and must not also report itself through SigClicked,
    // which is why this spy has to stay empty.
    QSignalSpy clicked(m_strip->Cards().at(1), &TVersionIconView::SigClicked);
    QTest::mouseClick(m_strip->Cards().at(1), Qt::LeftButton);
    QCOMPARE(OpenedPages(), QStringList{TCommonApp::Instance()->GetGoodsDetailPage() + L("/123")});
    // The comparison before takes its base from the program itself, so this one pins the end of
    // the address with literal text.
    QVERIFY(OpenedPages().first().endsWith(L("#/goods-details/zav/123")));
    QVERIFY(clicked.isEmpty());
}

// No goods or search reply is set up, so the card's texts come from the local part alone. The
// title must be the book name, not the publication name, which Local filled with the path.
void TestVersionStrip::localOnlyVersionTexts()
{
    TZavFileInfo zav = Local("/books/own.zav");
    zav.localPart.fileType = 1;
    zav.localPart.contentVersion = L("3");
    zav.localPart.contentVersionName = L("Third");
    zav.localPart.bookName = L("The book");
    zav.localPart.publisher = L("House");
    QVERIFY(ShowVersions({zav}, 1));
    TVersionIconView* card = m_strip->Cards().first();
    QCOMPARE(card->VersionLabel()->text(), L("3,Third"));
    QCOMPARE(card->PublisherLabel()->text(), L("House"));
    QCOMPARE(card->TitleLabel()->text(), L("The book"));
    QCOMPARE(card->StateLabel()->text(), L("Downloaded"));
    const QImage logo = card->LogoLabel()->pixmap(Qt::ReturnByValue).toImage();
    QVERIFY(!logo.isNull());
    // The resource image is converted to the label's pixel format first, because images in
    // different formats can compare unequal even with the same picture.
    QCOMPARE(logo, QImage(L(":/images/zav_logo.png")).convertToFormat(logo.format()));
}

// Goods 41 has a real PNG on the server and its cover must appear after the download. The file for
// 42 is not put on the server; the test writes unreadable content into the cover folder itself and
// announces it.
void TestVersionStrip::coverFollowsItsDownload()
{
    const QString coverUrl = m_fake.BaseUrl(L("files")) + L("/cover41.png");
    const QString textUrl = m_fake.BaseUrl(L("files")) + L("/cover42.png");
    QVERIFY(m_fake.AddFile(
        {{L("name"), L("cover41.png")}, {L("bodyBase64"), QString::fromLatin1(PngBytes(Qt::red).toBase64())}}));
    QVERIFY(m_fake.SetGoods({Goods(41, "Forty-one", coverUrl), Goods(42, "Forty-two", textUrl)}));
    QVERIFY(SearchReplies({L("41"), L("42")}));
    QSignalSpy stored(TThumbnailManager::Instance(), &TThumbnailManager::DownloadFinished);
    QVERIFY(ShowVersions({Local("/books/own.zozu")}, 3));
    QTRY_VERIFY_WITH_TIMEOUT(!m_strip->Cards().at(1)->CoverLabel()->pixmap(Qt::ReturnByValue).isNull(), 8000);
    const QImage cover = m_strip->Cards().at(1)->CoverLabel()->pixmap(Qt::ReturnByValue).toImage();
    // Fitted into the label, the stored cover's aspect kept.
    QCOMPARE(cover.height(), 100);
    // A 30 by 40 picture scaled to height 100 is 100 * 30 / 40 = 75 wide; one pixel is allowed for
    // rounding.
    QVERIFY(qAbs(cover.width() - 75) <= 1);
    QCOMPARE(QColor(cover.pixel(cover.width() / 2, 50)), QColor(Qt::red));
    // A cover file that is no image leaves the label as it was.
    const QString textPath = TCommonApp::Instance()->GetThumbnailDir() + L("/cover42.png");
    // The file must be in place before the signal is emitted, since that signal tells the strip
    // that the cover can be loaded.
    QVERIFY(THttpTestConfig::WriteFile(textPath, "not an image"));
    emit TThumbnailManager::Instance()->DownloadFinished(textUrl);
    QVERIFY(m_strip->Cards().at(2)->CoverLabel()->pixmap(Qt::ReturnByValue).isNull());
}

QTEST_MAIN(TestVersionStrip)
#include "TestVersionStrip.moc"
