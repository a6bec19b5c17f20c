/*
 * Runs the cache cleaner on temporary folders and checks what is left. Each test calls run()
 * directly instead of starting the thread, so the deletions are over when the next line looks. The
 * age test sets a modification time by hand; the others pass a limit of 0, so that entries made a
 * moment ago are old enough to go.
 */
#include "pdf/TDeleteCacheFileThread.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// True only when the file opened and took its one byte, so callers can wrap it in QVERIFY.
bool Touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// Sets an entry's modification time (a link's own) some days back.
bool Age(const QString& path, int days)
{
    const qint64 when = QDateTime::currentDateTime().addDays(-days).toSecsSinceEpoch();
    // The @ form gives touch an absolute time in seconds since the epoch, independent of the time
    // zone.
    return QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-h"), QStringLiteral("-m"), QStringLiteral("-d"),
                                                       QStringLiteral("@%1").arg(when), path})
           == 0;
}

} // namespace

class TestPdfCacheCleaner : public QObject
{
    Q_OBJECT

private slots:
    void ageLimit_data();
    void ageLimit();
    void exclusions_data();
    void exclusions();
    void emptyPathRemovesNothing();
    void linksGoAsLinks();
};

void TestPdfCacheCleaner::ageLimit_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("kept");
    // The folder is three days old in both rows: a limit of 4 keeps it and a limit of 3 removes
    // it, so an age equal to the limit already counts as expired.
    QTest::newRow("4 days") << 4 << true;
    QTest::newRow("3 days") << 3 << false;
}

void TestPdfCacheCleaner::ageLimit()
{
    QFETCH(int, days);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("s"));
    QVERIFY(QDir().mkpath(sub) && Touch(sub + QStringLiteral("/f")));
    // Set after the file is created, because adding an entry renews the folder's own time. The
    // file inside stays new, which shows that the folder's time decides.
    QVERIFY(Age(sub, 3));
    TDeleteCacheFileThread(nullptr, dir.path(), days).run();
    QCOMPARE(QFileInfo::exists(sub), kept);
}

void TestPdfCacheCleaner::exclusions_data()
{
    QTest::addColumn<QString>("separator");
    // The excluded path is built with either separator, and both spellings have to protect the
    // same folder.
    QTest::newRow("slash") << QStringLiteral("/");
    QTest::newRow("backslash") << QStringLiteral("\\");
}

void TestPdfCacheCleaner::exclusions()
{
    QFETCH(QString, separator);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("s1"))) && QDir().mkpath(dir.filePath(QStringLiteral("s2"))));
    QVERIFY(Touch(dir.filePath(QStringLiteral("s1/keep"))) && Touch(dir.filePath(QStringLiteral("book.pdf"))));
    QString excluded = dir.path() + separator + QStringLiteral("s1");
    // A file named in the list is not protected by it.
    const QString file = dir.path() + separator + QStringLiteral("book.pdf");
    TDeleteCacheFileThread(nullptr, dir.path(), {excluded, file}, 0).run();
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("s1/keep"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("s2"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("book.pdf"))));
}

void TestPdfCacheCleaner::emptyPathRemovesNothing()
{
    QTemporaryDir dir;
    QVERIFY(Touch(dir.filePath(QStringLiteral("f"))));
    const QString before = QDir::currentPath();
    // Qt resolves an empty path against the current folder, so that is moved to where f lies: a
    // cleaner that went ahead with the empty path would delete it.
    QVERIFY(QDir::setCurrent(dir.path()));
    TDeleteCacheFileThread(nullptr, QString(), 0).run();
    // Restored before the check, because a failing QVERIFY leaves the function at once and the
    // temporary folder is about to be removed.
    QDir::setCurrent(before);
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("f"))));
}

void TestPdfCacheCleaner::linksGoAsLinks()
{
    QTemporaryDir cache;
    QTemporaryDir other;
    QVERIFY(QDir().mkpath(other.filePath(QStringLiteral("deep"))));
    QVERIFY(Touch(other.filePath(QStringLiteral("a"))) && Touch(other.filePath(QStringLiteral("deep/b"))));
    const QString link = cache.filePath(QStringLiteral("to-other"));
    QVERIFY(QFile::link(other.path(), link));
    QVERIFY(QDir().mkpath(cache.filePath(QStringLiteral("sub"))));
    // The second link lies inside a folder that is itself removed, so the recursive deletion is
    // tested as well as the top level.
    QVERIFY(QFile::link(other.path(), cache.filePath(QStringLiteral("sub/inner"))));
    TDeleteCacheFileThread(nullptr, cache.path(), 0).run();
    // isSymLink looks at the link itself, whereas exists would follow it and answer for the
    // target.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(cache.filePath(QStringLiteral("sub"))));
    QVERIFY(QFileInfo::exists(other.filePath(QStringLiteral("a"))));
    QVERIFY(QFileInfo::exists(other.filePath(QStringLiteral("deep/b"))));
}

QTEST_GUILESS_MAIN(TestPdfCacheCleaner)
#include "TestPdfCacheCleaner.moc"
