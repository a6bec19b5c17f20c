/*
 * Tests how names of downloaded containers are built and read back, and how container files are
 * parsed into a TLocalGoodsInfo. initTestCase makes the temporary folder the current one and
 * writes a .zav and a .zozu that the parsing slots share. The naming tests run on tables of
 * folder, goods id and file name, with length limits worked out to the character. Across the tests
 * a refused input has to leave the caller's output as it was.
 */
#include "content/TZavFileNamingRules.h"
#include "content/TZavParsTool.h"
#include "content/records/TLocalGoodsInfo.h"
#include "tests/content/TContentFixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

// QTest calls initTestCase first and then the slots in the order of their declaration. They share
// the two containers, so a slot may copy m_zav or m_zozu but must not change them.
class TestGoodsFileNaming : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void saveFilePath_data();
    void saveFilePath();
    void parseGoodsId_data();
    void parseGoodsId();
    void parseContainers();
    void parseRefusals_data();
    void parseRefusals();
    void contentUuid();

private:
    QTemporaryDir m_dir;
    QString m_zav;
    QString m_zozu;
};

void TestGoodsFileNaming::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Relative folders keep the path budget independent of where the test runs.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    // The target folder has to exist for a path to be built; C/X is not created, and the "missing
    // folder" row relies on that.
    QVERIFY(QDir().mkpath(QStringLiteral("C/D")));
    // No author is given here: parseContainers relies on that to see an old value cleared.
    m_zav = m_dir.filePath(QStringLiteral("Book.ZAV"));
    QVERIFY(TContentFixtures::MakeZav(
        m_zav, QJsonObject{{QStringLiteral("prefix"), 42},
                           {QStringLiteral("service_code"), QStringLiteral("000001")},
                           {QStringLiteral("book_name"), QStringLiteral("Zav Book")},
                           {QStringLiteral("publisher"), QStringLiteral("Pub")},
                           {QStringLiteral("language_version"), 3},
                           {QStringLiteral("language_version_name"), QStringLiteral("Third")},
                           {QStringLiteral("guid"), QStringLiteral("0102030405060708090a0b0c0d0e0f10")}}));
    // The version "2x" is not a number and the service code has no leading zeros; parseContainers
    // expects 0 and "000001" for them.
    m_zozu = m_dir.filePath(QStringLiteral("book.zozu"));
    QVERIFY(TContentFixtures::MakeZozu(
        m_zozu,
        QJsonObject{{QStringLiteral("pad_to"), 3000},
                    {QStringLiteral("info"), QJsonObject{{QStringLiteral("ContentVersion"), QStringLiteral("2x")},
                                                         {QStringLiteral("UUID"), QStringLiteral("zozu-uuid")}}},
                    {QStringLiteral("isli"),
                     QJsonObject{{QStringLiteral("ServiceCode"), QStringLiteral("1")},
                                 {QStringLiteral("ranges"),
                                  QJsonArray{QJsonArray{QStringLiteral("1"), QStringLiteral("2")}}}}}}));
}

// An empty filePath marks input that must be refused. With folder C/D and suffix .zav, the title
// may have 191 characters minus the length of the goods id. That caps the path at 200: 4 for
// "C/D/", 5 for the id, 1 for the underscore, 186 for the title and 4 for the suffix.
void TestGoodsFileNaming::saveFilePath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("goodsId");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("filePath");
    const QString cd = QStringLiteral("C/D");
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("budget 186") << cd << QStringLiteral("12345") << QStringLiteral("Book.zav")
                                << QStringLiteral("C/D/12345_Book.zav");
    QTest::newRow("cleaned name") << cd << QStringLiteral("12345") << QStringLiteral("My:Book?.zozu")
                                  << QStringLiteral("C/D/12345_MyBook.zozu");
    QTest::newRow("upper-case suffix") << cd << QStringLiteral("12345") << QStringLiteral("Book.ZAV")
                                       << QStringLiteral("C/D/12345_Book.zav");
    // Forbidden characters are dropped without a replacement, and the suffix comes out in lower
    // case.
    QTest::newRow("every forbidden character")
        << cd << QStringLiteral("1") << QStringLiteral("a\\b/c:d*e?f\"g<h>i|j.ZoZu")
        << QStringLiteral("C/D/1_abcdefghij.zozu");
    // The title is cut from 300 to 191 - 5 = 186 characters, while the suffix stays whole.
    QTest::newRow("cut to the budget") << cd << QStringLiteral("12345")
                                       << QString(300, QLatin1Char('x')) + QStringLiteral(".zav")
                                       << QStringLiteral("C/D/12345_") + QString(186, QLatin1Char('x'))
                                              + QStringLiteral(".zav");
    // 191 - 190 leaves one character, so "Book" shrinks to "B".
    QTest::newRow("budget of one") << cd << QString(190, QLatin1Char('7')) << QStringLiteral("Book.zav")
                                   << QStringLiteral("C/D/") + QString(190, QLatin1Char('7'))
                                          + QStringLiteral("_B.zav");
    // 80 characters of 3 bytes: the download name, with ".zav.down", has 255 bytes.
    QTest::newRow("255 bytes on a character boundary")
        << cd << QStringLiteral("12345") << QString(180, QChar(0x66F8)) + QStringLiteral(".zav")
        << QStringLiteral("C/D/12345_") + QString(80, QChar(0x66F8)) + QStringLiteral(".zav");
    // The budget is 191 - 150 = 41 UTF-16 units. After "ab" 39 are left, which is 19 pairs and
    // half of another. The half is dropped, so the title ends up with 40 units.
    QTest::newRow("surrogate pair kept whole")
        << cd << QString(150, QLatin1Char('1')) << QStringLiteral("ab") + emoji.repeated(30) + QStringLiteral(".zav")
        << QStringLiteral("C/D/") + QString(150, QLatin1Char('1')) + QStringLiteral("_ab") + emoji.repeated(19)
               + QStringLiteral(".zav");
    // With no room for even one character of the title, the call fails instead of building a path
    // without one.
    QTest::newRow("budget 0") << cd << QString(191, QLatin1Char('7')) << QStringLiteral("Book.zav") << QString();
    QTest::newRow("no container suffix") << cd << QStringLiteral("1") << QStringLiteral("Book.pdf") << QString();
    QTest::newRow("empty goods id") << cd << QString() << QStringLiteral("Book.zav") << QString();
    QTest::newRow("empty name") << cd << QStringLiteral("1") << QString() << QString();
    QTest::newRow("missing folder") << QStringLiteral("C/X") << QStringLiteral("1") << QStringLiteral("Book.zav")
                                    << QString();
    // A goods id has to be plain digits, so separators and ".." cannot get into the path through
    // it.
    QTest::newRow("goods id with a path") << cd << QStringLiteral("../12") << QStringLiteral("Book.zav") << QString();
    QTest::newRow("goods id with a letter") << cd << QStringLiteral("12a") << QStringLiteral("Book.zav") << QString();
    QTest::newRow("goods id with a sign") << cd << QStringLiteral("+12") << QStringLiteral("Book.zav") << QString();
}

void TestGoodsFileNaming::saveFilePath()
{
    QFETCH(QString, folder);
    QFETCH(QString, goodsId);
    QFETCH(QString, fileName);
    QFETCH(QString, filePath);
    // This row must log the warning, or QTest fails it. It is recognised by the id length of 191,
    // so that number has to change together with the row.
    if (goodsId.size() == 191)
        QTest::ignoreMessage(QtWarningMsg, "TZavFileNamingRules::SaveFilePath path is too long");
    // A marker: a refused call must not write to the path.
    QString path = QStringLiteral("unchanged");
    QString download;
    const bool ok = TZavFileNamingRules::SaveFilePath(folder, goodsId, fileName, &path, &download);
    QCOMPARE(ok, !filePath.isEmpty());
    if (ok) {
        QCOMPARE(path, filePath);
        QCOMPARE(download, filePath + QStringLiteral(".down"));
        // Counts UTF-8 bytes, not characters, because common file systems limit a name to 255
        // bytes. The download name is the longer of the two, so checking it covers both.
        QVERIFY(QFileInfo(download).fileName().toUtf8().size() <= 255);
    } else {
        QCOMPARE(path, QStringLiteral("unchanged"));
    }
}

// The slot puts "keep" into the id beforehand, so as an expected value it means that the id was
// not written.
void TestGoodsFileNaming::parseGoodsId_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("goodsId");
    QTest::newRow("12345_Book.zav") << QStringLiteral("12345_Book.zav") << true << QStringLiteral("12345");
    QTest::newRow("Book.zav") << QStringLiteral("Book.zav") << false << QStringLiteral("keep");
    // Zero passes, but it is not handed out as an id: the result is true and the id stays
    // untouched. A result of true alone does not prove that an id was set.
    QTest::newRow("0_Book.zav") << QStringLiteral("0_Book.zav") << true << QStringLiteral("keep");
    QTest::newRow("12a_Book.zav") << QStringLiteral("12a_Book.zav") << false << QStringLiteral("keep");
    // Refused, although Qt's own number parsing accepts a leading plus.
    QTest::newRow("+12_Book.zav") << QStringLiteral("+12_Book.zav") << false << QStringLiteral("keep");
    QTest::newRow("_Book.zav") << QStringLiteral("_Book.zav") << false << QStringLiteral("keep");
    QTest::newRow("12345_Book.second.zav")
        << QStringLiteral("12345_Book.second.zav") << true << QStringLiteral("12345");
    // The id is kept as text, so its leading zeros survive.
    QTest::newRow("007_Book.zozu") << QStringLiteral("007_Book.zozu") << true << QStringLiteral("007");
    // An empty name makes the slot use 9_missing.zav without creating it. The name would give the
    // id 9, so the refusal comes from the missing file.
    QTest::newRow("missing file") << QString() << false << QStringLiteral("keep");
}

void TestGoodsFileNaming::parseGoodsId()
{
    QFETCH(QString, name);
    QFETCH(bool, ok);
    QFETCH(QString, goodsId);
    const QString path = name.isEmpty() ? m_dir.filePath(QStringLiteral("9_missing.zav")) : m_dir.filePath(name);
    // One byte is enough, since the id is taken from the name and the content need not be a
    // container.
    if (!name.isEmpty())
        QVERIFY(TContentFixtures::WriteFile(path, "x"));
    QString id = QStringLiteral("keep");
    QCOMPARE(TZavFileNamingRules::ParseGoodsId(path, &id), ok);
    QCOMPARE(id, goodsId);
}

void TestGoodsFileNaming::parseContainers()
{
    TZavParsTool tool;
    TLocalGoodsInfo info;
    // The .zav has no author, so this old value must be gone after parsing.
    info.author = QStringLiteral("stale");
    QVERIFY(tool.ParseFile(m_zav, &info));
    QCOMPARE(info.path, m_zav);
    QCOMPARE(info.uuid, QStringLiteral("0102030405060708090a0b0c0d0e0f10"));
    QCOMPARE(info.name, QStringLiteral("Zav Book"));
    // The single book_name fills both name fields.
    QCOMPARE(info.publicationName, QStringLiteral("Zav Book"));
    QCOMPARE(info.publisher, QStringLiteral("Pub"));
    QVERIFY(info.author.isEmpty());
    QCOMPARE(info.fileType, 1);
    QCOMPARE(info.serviceCode, QStringLiteral("000001"));
    // The prefix 42 is padded to 12 digits, while the range start is 42 followed by three zeros,
    // without padding.
    QCOMPARE(info.prefixCode, QStringLiteral("000000000042"));
    QCOMPARE(info.codeRanges.size(), 1);
    QCOMPARE(info.codeRanges[0].start, QStringLiteral("42000"));
    QCOMPARE(info.version, 3);
    QCOMPARE(info.versionName, QStringLiteral("Third"));
    QCOMPARE(info.fileSize, QFileInfo(m_zav).size());
    QCOMPARE(info.lastModified, QFileInfo(m_zav).lastModified());

    // info still holds the .zav values at this point. Version 3 has to become 0, and the one code
    // range has to be replaced, not added to.
    QVERIFY(tool.ParseFile(m_zozu, &info));
    QCOMPARE(info.fileType, 2);
    QCOMPARE(info.uuid, QStringLiteral("zozu-uuid"));
    QCOMPARE(info.serviceCode, QStringLiteral("000001"));
    QCOMPARE(info.version, 0);
    QCOMPARE(info.author, QStringLiteral("Author"));
    QCOMPARE(info.codeRanges.size(), 1);
    QCOMPARE(info.codeRanges[0].end, QStringLiteral("2"));
    // The record is optional: with null the call still tells whether the file can be parsed.
    QVERIFY(tool.ParseFile(m_zozu, nullptr));
}

// The content column matters for empty.zav and junk.zozu; the slot handles the other three rows by
// name.
void TestGoodsFileNaming::parseRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QStringLiteral("empty.zav") << QByteArray();
    QTest::newRow("folder") << QStringLiteral("folder.zav") << QByteArray();
    // The slot copies the valid .zav to this name, so the suffix alone must lead to the refusal.
    QTest::newRow("other suffix") << QStringLiteral("book.pdf") << QByteArray("copy");
    QTest::newRow("not a container") << QStringLiteral("junk.zozu") << QByteArray(4000, 'j');
    QTest::newRow("missing") << QStringLiteral("missing.zav") << QByteArray();
}

void TestGoodsFileNaming::parseRefusals()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(name);
    if (name == QLatin1String("folder.zav"))
        QVERIFY(QDir().mkpath(path));
    else if (name == QLatin1String("book.pdf"))
        QVERIFY(QFile::copy(m_zav, path));
    else if (name != QLatin1String("missing.zav"))
        QVERIFY(TContentFixtures::WriteFile(path, content));
    TZavParsTool tool;
    TLocalGoodsInfo info;
    // A refused file must leave the caller's record unchanged.
    info.name = QStringLiteral("kept");
    QVERIFY(!tool.ParseFile(path, &info));
    QCOMPARE(info.name, QStringLiteral("kept"));
}

void TestGoodsFileNaming::contentUuid()
{
    TZavParsTool tool;
    // The .down ending is skipped, in upper case too, and the suffix before it decides how the
    // file is read.
    const QString download = m_dir.filePath(QStringLiteral("1_Book.zav.DOWN"));
    QVERIFY(QFile::copy(m_zav, download));
    QCOMPARE(tool.GetContentUuid(download), QStringLiteral("0102030405060708090a0b0c0d0e0f10"));
    QCOMPARE(tool.GetContentUuid(m_zozu), QStringLiteral("zozu-uuid"));
    // Once .down is taken off, no container suffix is left, so the valid content does not help.
    const QString other = m_dir.filePath(QStringLiteral("1_Book.down"));
    QVERIFY(QFile::copy(m_zav, other));
    QCOMPARE(tool.GetContentUuid(other), QString());
    // A missing file gives an empty uuid and must also log this message.
    QTest::ignoreMessage(QtCriticalMsg, "TZavReader::Load getZAVGUIDW failed");
    QCOMPARE(tool.GetContentUuid(m_dir.filePath(QStringLiteral("none.zav"))), QString());
}

QTEST_APPLESS_MAIN(TestGoodsFileNaming)
#include "TestGoodsFileNaming.moc"
