// The text viewer on the road from a printed code, in one process: the real player manager,
// libmediavault over a generated ".zozu" whose codes hold a GB18030 text and a ".docx", and the
// player page with the text plug-in; the office viewer converts with the fake soffice.
#include "app/THttpCommon.h"
#include "content/MediaServerLibrary.h"
#include "library/TDownloadManager.h"
#include "library/TUserRecordManager.h"
#include "player/TOfficeAppManager.h"
#include "player/TPlayerManager.h"
#include "player/TPlayerWidget.h"
#include "player/TTextControl.h"
#include "player/TTextViewUI.h"
#include "player/TTextViewerMainWindow.h"
#include "player/TZavTextViewerWidget.h"
#include "tests/content/TContentFixtures.h"
#include "tests/fakes/TFakeServices.h"
#include "tests/player/TPlayerRoad.h"
#include "tests/player/TTextViewerOffice.h"
#include "tests/support/THttpTestConfig.h"
#include "widgets/TPlainTextEdit.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QtTest>

namespace {

// The ten digits stand before a five-digit suffix in each full code below: 2222233333 and suffix
// 101 give "222223333300101". The archive, the road and the played codes must share this prefix.
const quint64 kPrefix = 2222233333;
// "中文…\n第二行" in GB18030 (python3's codec).
const char kGbTextHex[] = "d6d0cec4a1ad0ab5dab6fed0d0";
const char kDocumentBytes[] = "PK\x03\x04 a document for the office viewer";
// The explicit length leaves out the literal's closing zero byte. The archive content and the
// expected SHA-256 are both taken from this array, so one extra byte here would change both.
const QByteArray kDocument(kDocumentBytes, sizeof kDocumentBytes - 1);

// The format goes into both "type" and "Format", so a caller cannot give the two fields different
// values. The id is what a link's "refs" must repeat to reach this resource.
QJsonObject Resource(const QString& id, const QString& format, const QString& path, const QJsonObject& data)
{
    return QJsonObject{{QStringLiteral("UUID"), id},     {QStringLiteral("Description"), QStringLiteral("d")},
                       {QStringLiteral("type"), format}, {QStringLiteral("Format"), format},
                       {QStringLiteral("Path"), path},   {QStringLiteral("data"), data}};
}

// Builds the description from which the fixture generates the archive. A code leads to its content
// in two steps: a link names a resource id in "refs", and the resource with that "UUID" carries
// the bytes. For example, 222223333300101 leads to "res-text" and so to text/story.txt.
QJsonObject ZozuDescription()
{
    const QJsonObject info{{QStringLiteral("Version"), QStringLiteral("2.0")},
                           {QStringLiteral("ContentVersion"), QStringLiteral("7")},
                           {QStringLiteral("PrefixCode"), QString::number(kPrefix)},
                           {QStringLiteral("PublicationName"), QStringLiteral("Text Book")},
                           {QStringLiteral("UUID"), QStringLiteral("text-road-uuid")}};
    // The range spans what five suffix digits can express after the prefix, 00000 to 99999, so
    // suffixes 101 and 102 both fall inside it. Changing the suffix length means rewriting the
    // range and link codes too.
    const QJsonObject isli{{QStringLiteral("ServiceCode"), QStringLiteral("0")},
                           {QStringLiteral("SuffixCodeLength"), QStringLiteral("5")},
                           {QStringLiteral("ranges"), QJsonArray{QJsonArray{QStringLiteral("222223333300000"),
                                                                            QStringLiteral("222223333399999")}}}};
    // libmediavault hands on one stream per code: the text under 101, the document under 102.
    const QJsonArray links{QJsonObject{{QStringLiteral("type"), QStringLiteral("Normal")},
                                       {QStringLiteral("code"), QStringLiteral("222223333300101")},
                                       {QStringLiteral("refs"), QJsonArray{QStringLiteral("res-text")}}},
                           QJsonObject{{QStringLiteral("type"), QStringLiteral("Normal")},
                                       {QStringLiteral("code"), QStringLiteral("222223333300102")},
                                       {QStringLiteral("refs"), QJsonArray{QStringLiteral("res-doc")}}}};
    // Both payloads are passed as hex because a JSON string holds Unicode text and cannot carry
    // raw GB18030 bytes unchanged.
    const QJsonArray resources{
        Resource(QStringLiteral("res-text"), QStringLiteral("txt"), QStringLiteral("text/story.txt"),
                 QJsonObject{{QStringLiteral("hex"), QString::fromLatin1(kGbTextHex)}}),
        Resource(QStringLiteral("res-doc"), QStringLiteral("docx"), QStringLiteral("doc/report.docx"),
                 QJsonObject{{QStringLiteral("hex"), QString::fromLatin1(kDocument.toHex())}})};
    return QJsonObject{{QStringLiteral("info"), info},
                       {QStringLiteral("isli"), isli},
                       {QStringLiteral("links"), links},
                       {QStringLiteral("resources"), resources},
                       {QStringLiteral("pad_to"), 8192}}; // the program refuses archives under 2048 bytes
}

} // namespace

// The folder, the fake services and the library live as long as the test object, while the road
// that borrows the library's raw pointer is a local of the test method and so is gone first.
class TestTextViewerRoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void codeShowsTheTextThenOpensTheDocument();

private:
    QTemporaryDir m_dir;
    TFakeServices m_fake;
    std::unique_ptr<MediaServerLibrary> m_library;
};

// A failed QVERIFY here returns at once and Qt Test then skips the test method, so the method can
// rely on a loaded library, running services and an installed converter.
void TestTextViewerRoad::initTestCase()
{
    qputenv("LC_ALL", "zh_CN.UTF-8");
    // The temporary folder becomes the program folder before the library and the services are set
    // up, and the converter is installed into the same folder afterwards.
    qputenv("TAVELO_TEST_PROGRAM_DIR", m_dir.path().toUtf8());
    m_library = std::make_unique<MediaServerLibrary>(qEnvironmentVariable("TAVELO_BIN_DIR")
                                                     + QStringLiteral("/libmediavault.so"));
    QVERIFY(m_library->Loaded());
    QVERIFY(m_fake.Start({}));
    QVERIFY(THttpTestConfig::ResetFakeServices(m_fake));
    // The test needs a converter that is still at work after it has recorded its input: its
    // process id must stay above 0 until close-all ends it.
    QVERIFY(TTextViewerOffice::Install(
        m_dir, qEnvironmentVariable("TAVELO_SOURCE_DIR") + QStringLiteral("/tests/player/fake_soffice.py"), "hang"));
}

// Runs after the test method has returned, so its local road has already been destroyed when the
// shared managers are shut down.
void TestTextViewerRoad::cleanupTestCase()
{
    TOfficeAppManager::Shutdown();
    TDownloadManager::Shutdown();
    TUserRecordManager::Shutdown();
    THttpCommon::Shutdown();
}

// Plays suffix 101 and waits for the decoded text, then plays 102 until the converter has logged a
// run, and last closes everything. The order matters: the second half checks the switch away from
// a text viewer that is already showing.
void TestTextViewerRoad::codeShowsTheTextThenOpensTheDocument()
{
    const QString zozu = TContentFixtures::ZozuIn(m_dir, QStringLiteral("book.zozu"), ZozuDescription());
    QVERIFY(!zozu.isEmpty());
    // The version 7 repeats the archive's "ContentVersion". The callback returns a plug-in for the
    // text category alone and null for the others, so the page is built without the remaining
    // viewers.
    TPlayerRoad road(zozu, kPrefix, 7, m_library.get(), [](PlayerPluginCategory category, QStackedWidget* stack) {
        return category == PPC_Text ? TPlayerWidget::DefaultPlugIn(category, stack) : nullptr;
    });
    TPlayerManager& manager = road.Manager();
    TPlayerWidget& page = road.Page();
    page.resize(900, 700);
    page.show();
    auto* plugIn = page.findChild<TZavTextViewerWidget*>();
    QVERIFY(plugIn);
    QMetaObject::invokeMethod(&manager, "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 101)));
    TPlainTextEdit* editor = plugIn->Viewer()->View()->Editor();
    // The macro keeps the event loop turning while it polls. Equality with the Unicode text shows
    // that the GB18030 bytes were decoded, with the line break kept.
    QTRY_COMPARE_WITH_TIMEOUT(editor->toPlainText(), QString::fromUtf8("中文…\n第二行"), 15000);
    QVERIFY(plugIn->Viewer()->isVisible());
    // The next code's document reaches the converter whole; the plug-in hides. The manager takes a
    // code only once the last play has ended, so the code is pressed again while it is busy.
    QElapsedTimer waited;
    waited.start();
    // The loop ends when a run is recorded or after 15 seconds. At one press per 300 ms that
    // allows about 50 attempts.
    while (TTextViewerOffice::Runs(m_dir).isEmpty() && waited.elapsed() < 15000) {
        // A hidden plug-in means that the document has been taken up. Pressing again then could
        // start the play anew while the converter is being launched, so the loop just waits.
        if (plugIn->isVisible())
            QMetaObject::invokeMethod(&manager, "SigPlayZavCode", Q_ARG(TZavCode, TZavCode(0, kPrefix, 102)));
        // qWait processes events during the pause; a plain sleep would hold up the work this
        // thread has to do for the play.
        QTest::qWait(300);
    }
    // The loop may also have ended by timeout, and first() in the next check must not be called on
    // an empty list.
    QVERIFY(!TTextViewerOffice::Runs(m_dir).isEmpty());
    // toHex gives lower-case digits, so the recorded digest has to be lower-case too. Equal
    // digests show that the converter read the document's bytes complete and unaltered.
    QCOMPARE(TTextViewerOffice::Runs(m_dir).first().value(QStringLiteral("sha256")).toString().toLatin1(),
             QCryptographicHash::hash(kDocument, QCryptographicHash::Sha256).toHex());
    QTRY_VERIFY(TOfficeAppManager::Instance()->ConverterPid() > 0);
    QVERIFY(plugIn->isHidden());
    // Close-all hides the viewer and ends the conversion.
    emit manager.SigCloseAll();
    QTRY_VERIFY(plugIn->Viewer()->isHidden());
    // This is compared without further waiting: by the time the viewer is hidden, the conversion
    // must already be over and the id back at 0.
    QCOMPARE(TOfficeAppManager::Instance()->ConverterPid(), qint64(0));
}

QTEST_MAIN(TestTextViewerRoad)
#include "TestTextViewerRoad.moc"
