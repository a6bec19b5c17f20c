/*
 * Downloads covers from a local file service through the thumbnail manager and checks the stored
 * file, its size and the finished signal. The images are made in memory and handed to the service,
 * so each test knows exactly what is served. A download that was accepted can still fail without
 * any signal, which is why the negative tests wait for a while and then look for the absence of a
 * result. The last test shuts the manager down, so the order of the slots matters.
 */
#include "app/TCommonApp.h"
#include "library/TThumbnailManager.h"
#include "tests/library/TDownloadFakes.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QtTest>

// Cover downloads against the stand-in's file service: what is stored, at what size, and what
// is announced.
class TestThumbnails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void storedFittedTo150_data();
    void storedFittedTo150();
    void unusableNamesSendNothing_data();
    void unusableNamesSendNothing();
    void notACoverIsNeitherStoredNorAnnounced_data();
    void notACoverIsNeitherStoredNorAnnounced();
    void twoCallsTwoRequests();

private:
    static QByteArray Image(int width, int height, const char* format);
    bool AddBody(const QString& name, const QByteArray& body, const QJsonObject& modes = QJsonObject());

    TDownloadFakes m_fakes;
};

void TestThumbnails::initTestCase()
{
    QVERIFY(m_fakes.Start());
}

void TestThumbnails::init()
{
    // Nothing here touches the thumbnail manager, so a test that stores a cover needs a file name
    // no other test stores.
    QVERIFY(m_fakes.Fakes().Reset());
}

// Encodes a plain one-colour picture in the given format. The bytes land in the array behind the
// buffer, without a file on disk.
QByteArray TestThumbnails::Image(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

bool TestThumbnails::AddBody(const QString& name, const QByteArray& body, const QJsonObject& modes)
{
    // JSON cannot hold raw image bytes, so the body travels as base64.
    return m_fakes.Fakes().AddFile(QJsonObject{{QStringLiteral("name"), name},
                                               {QStringLiteral("bodyBase64"), QString::fromLatin1(body.toBase64())},
                                               {QStringLiteral("modes"), modes}});
}

void TestThumbnails::storedFittedTo150_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("300 x 200") << QStringLiteral("a.png") << QStringLiteral("a.png") << 300 << 200 << QByteArray("png");
    // The longer side is brought to 150 in both directions: 300 x 200 is halved and 75 x 50
    // doubled, and both end as 150 x 100.
    QTest::newRow("75 x 50 scaled up") << QStringLiteral("b.jpg") << QStringLiteral("b.jpg") << 75 << 50
                                       << QByteArray("jpeg");
    // The service knows the file as cover.jpg, while the path asked for carries the query. The two
    // columns differ in this row alone.
    QTest::newRow("query in the name") << QStringLiteral("cover.jpg?v=2") << QStringLiteral("cover.jpg") << 300 << 200
                                       << QByteArray("jpeg");
}

void TestThumbnails::storedFittedTo150()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, format);
    QVERIFY(AddBody(name, Image(width, height, format.constData())));
    TThumbnailManager* manager = TThumbnailManager::Instance();
    const QString url = m_fakes.Url(path);
    QVERIFY(manager->GetThumbnailPath(url).isEmpty());
    QSignalSpy done(manager, &TThumbnailManager::DownloadFinished);
    QVERIFY(manager->DownloadThumbnail(url));
    // An accepted download gives no path until the file is complete, so a caller cannot pick up a
    // half-written cover.
    QVERIFY(manager->GetThumbnailPath(url).isEmpty()); // still coming
    QVERIFY(done.wait(10000));
    QCOMPARE(done.at(0).at(0).toString(), url);
    const QString stored = manager->GetThumbnailPath(url);
    // The stored name is the last part of the URL with its query, so cover.jpg?v=2 and cover.jpg
    // are separate files.
    QCOMPARE(stored, TCommonApp::Instance()->GetThumbnailDir() + QLatin1Char('/') + path);
    QImageReader reader(stored);
    // Scaling must keep the format that was served: the jpeg rows stay jpeg.
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.read().size(), QSize(150, 100));
}

void TestThumbnails::unusableNamesSendNothing_data()
{
    QTest::addColumn<QString>("path");
    // The part after the last slash becomes the file name. Here it is empty, and the next two rows
    // would name a directory instead of a file.
    QTest::newRow("trailing slash") << QStringLiteral("a/");
    QTest::newRow("..") << QStringLiteral("a/..");
    QTest::newRow(".") << QStringLiteral("a/.");
    QTest::newRow("control character") << QStringLiteral("a\tb.png");
}

void TestThumbnails::unusableNamesSendNothing()
{
    QFETCH(QString, path);
    TThumbnailManager* manager = TThumbnailManager::Instance();
    QVERIFY(!manager->DownloadThumbnail(m_fakes.Url(path)));
    QVERIFY(manager->GetThumbnailPath(m_fakes.Url(path)).isEmpty());
    // A bare file name and an empty text are no addresses to download from and are refused in the
    // same way.
    QVERIFY(!manager->DownloadThumbnail(QStringLiteral("cover.png")));
    QVERIFY(!manager->DownloadThumbnail(QString()));
    // A request sent in spite of the refusal needs a moment to reach the service before the list
    // can prove anything.
    QTest::qWait(100);
    QVERIFY(m_fakes.Fakes().Requests().isEmpty());
}

void TestThumbnails::notACoverIsNeitherStoredNorAnnounced_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonObject>("modes");
    // The body is a good picture, so the status alone has to rule it out. In the next row the
    // status is fine and the body has to fail.
    QTest::newRow("404 with an image") << Image(
        300, 200, "png") << QJsonObject{{QStringLiteral("status"), 404}, {QStringLiteral("statusWithFile"), true}};
    QTest::newRow("200 text") << QByteArray("just text, not a picture") << QJsonObject();
}

void TestThumbnails::notACoverIsNeitherStoredNorAnnounced()
{
    QFETCH(QByteArray, body);
    QFETCH(QJsonObject, modes);
    QVERIFY(AddBody(QStringLiteral("c.png"), body, modes));
    TThumbnailManager* manager = TThumbnailManager::Instance();
    const QString url = m_fakes.Url(QStringLiteral("c.png"));
    QSignalSpy done(manager, &TThumbnailManager::DownloadFinished);
    // True means just that the request went out; what comes back is judged later.
    QVERIFY(manager->DownloadThumbnail(url));
    // The request must have arrived before the pause starts, otherwise a slow start could pass for
    // a rejected cover.
    QTRY_COMPARE(m_fakes.Fakes().Requests(QStringLiteral("/files/c.png")).size(), 1);
    QTest::qWait(300);
    QVERIFY(done.isEmpty());
    QVERIFY(manager->GetThumbnailPath(url).isEmpty());
    QVERIFY(!QFile::exists(TCommonApp::Instance()->GetThumbnailDir() + QStringLiteral("/c.png")));
}

void TestThumbnails::twoCallsTwoRequests()
{
    QVERIFY(AddBody(QStringLiteral("d.png"), Image(40, 40, "png")));
    TThumbnailManager* manager = TThumbnailManager::Instance();
    const QString url = m_fakes.Url(QStringLiteral("d.png"));
    QSignalSpy done(manager, &TThumbnailManager::DownloadFinished);
    QVERIFY(manager->DownloadThumbnail(url));
    // The first download is still out, yet the second call is neither merged with it nor refused,
    // and each one is announced.
    QVERIFY(manager->DownloadThumbnail(url));
    QTRY_COMPARE(done.size(), 2);
    QCOMPARE(m_fakes.Fakes().Requests(QStringLiteral("/files/d.png")).size(), 2);
    QCOMPARE(QImage(manager->GetThumbnailPath(url)).size(), QSize(150, 150));
    // Stands in the last slot because a test after it would find the manager already shut down.
    TThumbnailManager::Shutdown();
}

// QImage needs no QGuiApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestThumbnails)
#include "TestThumbnails.moc"
