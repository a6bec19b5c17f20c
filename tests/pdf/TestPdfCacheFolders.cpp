/*
 * Checks the index that maps book keys to cached PDF files, and the writer for such files. A key
 * gets its path from a mapping, made by a scan or by Register, or else from a name built from its
 * MD5 digest. Two tests use the folders the index itself names; those on registering, removing and
 * writing use temporary folders or fixed paths.
 */
#include "pdf/TPdfCacheFileIndex.h"
#include "pdf/TPdfCacheFileWriter.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

void Touch(const QString& path)
{
    QFile f(path);
    // A failing QVERIFY marks the test as failed but returns from this helper alone; the calling
    // test carries on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.7\n");
}

} // namespace

class TestPdfCacheFolders : public QObject
{
    Q_OBJECT
private slots:
    void md5FollowsThePublishedDigest();
    void folderLivesInTheApplicationDataFolder();
    void scanMapsPdfFilesByTheirBaseName();
    void mappedKeyWinsOverTheMd5Name();
    void registerNeedsAFile();
    void removeAllDeletesMappedFiles();
    void writerReportsAShortWrite();
};

void TestPdfCacheFolders::md5FollowsThePublishedDigest()
{
    // Compared with a fixed digest in lowercase hex: cache file names are built from it, so
    // another text encoding or letter case would no longer find files stored earlier.
    QCOMPARE(TPdfCacheFileIndex::Md5Hex(QStringLiteral("abc")), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
    QCOMPARE(TPdfCacheFileIndex::Md5Hex(QString()), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}

void TestPdfCacheFolders::folderLivesInTheApplicationDataFolder()
{
    TPdfCacheFileIndex index;
    const QString expected = QString::fromStdString(platform::AppDataDir()) + QStringLiteral("/PDFReaderCache");
    QCOMPARE(index.Folder(), expected);
    // The test creates no folder itself, so it has to exist by the time Folder() has returned.
    QVERIFY(QDir(expected).exists());
    QCOMPARE(index.CachePath(QStringLiteral("abc")),
             expected + QStringLiteral("/900150983cd24fb0d6963f7d28e17f72.pdf"));
}

void TestPdfCacheFolders::scanMapsPdfFilesByTheirBaseName()
{
    const QString folder = TPdfCacheFileIndex::ScanFolder();
    QVERIFY(!folder.isEmpty());
    QVERIFY(QDir().mkpath(folder));
    Touch(folder + QStringLiteral("/A.PDF"));
    Touch(folder + QStringLiteral("/x.y.pdf"));
    Touch(folder + QStringLiteral("/notes.txt"));
    // Decoys: a folder and a link that both end in .pdf must be skipped like the text file, since
    // only regular files count.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/dir.pdf")));
    QVERIFY(QFile::link(folder + QStringLiteral("/A.PDF"), folder + QStringLiteral("/link.pdf")));
    TPdfCacheFileIndex index;
    index.ScanTempFolder();
    QString path;
    // The extension matches in either case while the key keeps its own, and only the last suffix
    // is cut: A.PDF gives A and x.y.pdf gives x.y.
    QVERIFY(index.Lookup(QStringLiteral("A"), path));
    QCOMPARE(path, folder + QStringLiteral("/A.PDF"));
    QVERIFY(index.Lookup(QStringLiteral("x.y"), path));
    QVERIFY(!index.Contains(QStringLiteral("notes")));
    QVERIFY(!index.Contains(QStringLiteral("dir")));
    QVERIFY(!index.Contains(QStringLiteral("link")));
}

void TestPdfCacheFolders::mappedKeyWinsOverTheMd5Name()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.pdf"));
    Touch(file);
    TPdfCacheFileIndex index;
    QVERIFY(index.Register(QStringLiteral("abc"), file));
    // Without the mapping, this key would give the digest name checked in the folder test.
    QCOMPARE(index.CachePath(QStringLiteral("abc")), file);
    QVERIFY(index.Exists(QStringLiteral("abc")));
}

void TestPdfCacheFolders::registerNeedsAFile()
{
    TPdfCacheFileIndex index;
    QVERIFY(!index.Register(QStringLiteral("k"), QStringLiteral("/nonexistent/book.pdf")));
    QVERIFY(!index.Contains(QStringLiteral("k")));
}

void TestPdfCacheFolders::removeAllDeletesMappedFiles()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("book.pdf"));
    Touch(file);
    TPdfCacheFileIndex index;
    QVERIFY(index.Register(QStringLiteral("k"), file));
    index.RemoveAll();
    // The file lies in a temporary folder, so deletion follows the mapping and not the cache
    // folder.
    QVERIFY(!QFile::exists(file));
    QVERIFY(!index.Contains(QStringLiteral("k")));
}

void TestPdfCacheFolders::writerReportsAShortWrite()
{
    QTemporaryDir dir;
    TPdfCacheFileWriter writer;
    // Writing before Open is an error, not a crash. Success is 0, not the number of bytes written.
    QCOMPARE(writer.Write("x", 1), -1);
    QVERIFY(writer.Open(dir.filePath(QStringLiteral("out.pdf"))));
    QCOMPARE(writer.Write("hello", 5), 0);
    writer.Close();
    // Read after Close, when no bytes can be left in a buffer.
    QCOMPARE(QFile(dir.filePath(QStringLiteral("out.pdf"))).size(), 5);
    QVERIFY(!writer.Open(dir.filePath(QStringLiteral("missing/out.pdf"))));
    QVERIFY(writer.Open(QStringLiteral("/dev/full")));
    // On Linux /dev/full can be opened but refuses data as if the disk were full. A block this
    // large is meant to exceed an ordinary stream buffer, so the error shows in Write itself and
    // not later at the flush.
    const QByteArray block(65536, 'x');
    QCOMPARE(writer.Write(block.constData(), block.size()), -1);
    writer.CloseAndRelease();
}

QTEST_APPLESS_MAIN(TestPdfCacheFolders)
#include "TestPdfCacheFolders.moc"
