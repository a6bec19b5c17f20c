/*
 * Checks the path conversions, the removal and creation of folders, and the free-space query
 * against real files in temporary folders. The conversions run from one table of function pointers
 * that the data rows address by number. The removal tests build a tree with links leading out of
 * it and then look at three things: the return value, what is left of the tree, and the content
 * outside. Several of them expect a false result together with a partly removed tree, so false
 * does not mean that nothing was changed.
 */
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVDirImpl.h"
#include "libcoretools/TZAVTools.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/statvfs.h>
#include <unistd.h>

// Path helpers and folder removal. The removal fixture holds links that point out of the tree:
// whatever is removed, the outside content must survive.
class TestZAVDir : public QObject
{
    Q_OBJECT

private slots:
    void conversions_data();
    void conversions();
    void emptySourceLeavesTarget();
    void removeTree_data();
    void removeTree();
    void removeDirRefusesWhatIsNoFolder();
    void removeDirLeavesReadOnlyFile();
    void relativePath();
    void removePathTakesEmptyParents();
    void makePath();
    void diskFreeSpace();
    void stubsChangeNothing();
};

namespace {

const QString kBs = QStringLiteral("\\");

// Creates the parent folders as well. A failed check in here leaves just this helper; the calling
// test goes on with the failure recorded.
void Write(const QString& path, const QByteArray& content = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// tree/ with files, a sub-folder, a hidden file and links to outside/ (a folder and a file),
// plus a dangling link; outside/ holds what must stay.
void MakeFixture(const QString& root)
{
    Write(root + QLatin1String("/outside/keep.txt"));
    Write(root + QLatin1String("/outside/deep/keep2.txt"));
    Write(root + QLatin1String("/tree/a.txt"));
    Write(root + QLatin1String("/tree/sub/b.txt"));
    Write(root + QLatin1String("/tree/sub/.hidden"));
    // This link sits one level down, so a removal that followed links while descending would empty
    // outside/.
    QVERIFY(QFile::link(root + QLatin1String("/outside"), root + QLatin1String("/tree/sub/toOutside")));
    QVERIFY(QFile::link(root + QLatin1String("/outside/keep.txt"), root + QLatin1String("/tree/toFile")));
    // The target need not exist for the link to be made. QFileInfo::exists follows links and calls
    // this one missing even while it is there, so tests must ask isSymLink.
    QVERIFY(QFile::link(root + QLatin1String("/nowhere"), root + QLatin1String("/tree/dangling")));
}

} // namespace

void TestZAVDir::conversions_data()
{
    // The operation is an index into kConversions below; the two must stay in step.
    QTest::addColumn<int>("operation");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    const QString three = kBs + kBs + kBs;
    // Each backslash is doubled by itself, so an odd number is fine: three become six.
    QTest::newRow("double three backslashes") << 0 << QString(QLatin1String("a") + three + QLatin1String("b"))
                                              << QString(QLatin1String("a") + three + three + QLatin1String("b"));
    // Here pairs are doubled and a single one is kept: of three backslashes the first two become
    // four and the third stays, five in all.
    QTest::newRow("quad keeps the single") << 1 << three << QString(three + kBs + kBs);
    QTest::newRow("quad of two pairs") << 1 << QString(kBs + kBs + QLatin1String("x") + kBs + kBs)
                                       << QString(kBs + kBs + kBs + kBs + QLatin1String("x") + kBs + kBs + kBs + kBs);
    QTest::newRow("backslash to slash") << 2 << QString(QLatin1String("C:") + kBs + QLatin1String("a") + kBs)
                                        << "C:/a/";
    QTest::newRow("pair to two slashes") << 3 << QString(QLatin1String("a") + kBs + kBs + QLatin1String("b")) << "a//b";
    QTest::newRow("slash to backslash") << 4 << "/x/y" << QString(kBs + QLatin1String("x") + kBs + QLatin1String("y"));
    // Finding nothing to convert still counts as success, and the source is copied to the target.
    QTest::newRow("nothing to convert") << 0 << "plain"
                                        << "plain";
}

using TConversion = bool (*)(const QString&, QString&);
// The position is the operation number of the data rows: 0 doubles single backslashes, 1 doubles
// pairs, 2 and 3 make slashes, 4 makes backslashes.
static const TConversion kConversions[] = {&TZAVDir::Backslash2DoubleBackslash, &TZAVDir::DoubleBackslash2QuadBackslash,
                                           &TZAVDir::Backslash2Slash, &TZAVDir::DoubleBlackslash2Slash,
                                           &TZAVDir::Slash2Backslash};

void TestZAVDir::conversions()
{
    QFETCH(int, operation);
    QFETCH(QString, source);
    QFETCH(QString, target);
    // The old content must be replaced, not added to.
    QString result = QStringLiteral("previous content");
    QVERIFY(kConversions[operation](source, result));
    QCOMPARE(result, target);
}

void TestZAVDir::emptySourceLeavesTarget()
{
    for (TConversion conversion : kConversions) {
        QString target = QStringLiteral("untouched");
        // An empty source is refused, and the target keeps what it held.
        QVERIFY(!conversion(QString(), target));
        QCOMPARE(target, QStringLiteral("untouched"));
    }
}

void TestZAVDir::removeTree_data()
{
    QTest::addColumn<bool>("toolsVersion");
    // This column is both the expected return value and whether the tree has vanished, since the
    // hidden file keeps its folders from being empty.
    QTest::addColumn<bool>("gone");
    QTest::newRow("TZAVDir removes hidden entries too") << false << true;
    QTest::newRow("TZAVTools keeps hidden entries") << true << false;
}

void TestZAVDir::removeTree()
{
    QFETCH(bool, toolsVersion);
    QFETCH(bool, gone);
    QTemporaryDir root;
    MakeFixture(root.path());
    const QString tree = root.path() + QLatin1String("/tree");
    const bool result = toolsVersion ? TZAVTools::RemoveDir(tree) : TZAVDir::RemoveDir(tree);
    QCOMPARE(result, gone);
    QCOMPARE(QFileInfo::exists(tree), !gone);
    QCOMPARE(QFileInfo::exists(tree + QLatin1String("/sub/.hidden")), !gone);
    // The ordinary files go in both versions, even where the call returns false because of the
    // hidden one.
    QVERIFY(!QFileInfo::exists(tree + QLatin1String("/a.txt")));
    // Links inside the tree are removed as links, and the two checks at the end show that their
    // targets were not touched.
    QVERIFY(!QFileInfo(tree + QLatin1String("/sub/toOutside")).isSymLink());
    QVERIFY(!QFileInfo(tree + QLatin1String("/dangling")).isSymLink());
    QVERIFY(QFileInfo::exists(root.path() + QLatin1String("/outside/keep.txt")));
    QVERIFY(QFileInfo::exists(root.path() + QLatin1String("/outside/deep/keep2.txt")));
}

void TestZAVDir::removeDirRefusesWhatIsNoFolder()
{
    QTemporaryDir root;
    MakeFixture(root.path());
    const QString file = root.path() + QLatin1String("/tree/a.txt");
    const QString link = root.path() + QLatin1String("/linkToOutside");
    QVERIFY(QFile::link(root.path() + QLatin1String("/outside"), link));
    // The plus sign turns the lambda into a plain function pointer, so that both entries of the
    // list have the same type.
    for (auto remove : {&TZAVDir::RemoveDir, +[](const QString& p) { return TZAVTools::RemoveDir(p); }}) {
        QVERIFY(!remove(QString()));
        QVERIFY(!remove(root.path() + QLatin1String("/missing")));
        QVERIFY(!remove(file));
        QVERIFY(QFileInfo::exists(file));
    }
    // A link to a folder is accepted, but the link itself is what goes; the folder behind it keeps
    // its content.
    QVERIFY(TZAVDir::RemoveDir(link));
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(root.path() + QLatin1String("/outside/keep.txt")));
}

void TestZAVDir::removeDirLeavesReadOnlyFile()
{
    if (geteuid() == 0)
        QSKIP("root may write every file, so nothing is read-only");
    QTemporaryDir root;
    const QString file = root.path() + QLatin1String("/tree/readonly.txt");
    Write(file);
    Write(root.path() + QLatin1String("/tree/other.txt"));
    // Linux asks for write permission on the folder, not on the file, before deleting. The system
    // would therefore allow this removal, and keeping the file is the library's own rule.
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    QVERIFY(!TZAVDir::RemoveDir(root.path() + QLatin1String("/tree")));
    QVERIFY(QFileInfo::exists(file));
    // The read-only file does not stop the work: its neighbour is removed although the call
    // returns false.
    QVERIFY(!QFileInfo::exists(root.path() + QLatin1String("/tree/other.txt")));
}

void TestZAVDir::relativePath()
{
    QTemporaryDir root;
    Write(root.path() + QLatin1String("/a/tree/f.txt"));
    Write(root.path() + QLatin1String("/b/tree/f.txt"));
    // The current folder belongs to the whole process. The results are kept in variables and the
    // folder is restored before the checks, because a failing check returns at once and would
    // leave later tests in the wrong place.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root.path()));
    const bool tools = TZAVTools::RemoveDir(QStringLiteral("a/tree"));
    const bool dir = TZAVDir::RemoveDir(QStringLiteral("b/tree"));
    QDir::setCurrent(saved);
    QVERIFY(tools);
    QVERIFY(dir);
    QVERIFY(!QFileInfo::exists(root.path() + QLatin1String("/a/tree")));
    QVERIFY(!QFileInfo::exists(root.path() + QLatin1String("/b/tree")));
}

void TestZAVDir::removePathTakesEmptyParents()
{
    QTemporaryDir root;
    Write(root.path() + QLatin1String("/a/keep.txt"));
    QVERIFY(QDir().mkpath(root.path() + QLatin1String("/a/b/c")));
    // Removing c leaves b empty, so b goes too; the climb stops at a, which still holds keep.txt.
    QVERIFY(TZAVDir::RemovePath(root.path() + QLatin1String("/a/b/c")));
    QVERIFY(!QFileInfo::exists(root.path() + QLatin1String("/a/b")));
    QVERIFY(QFileInfo::exists(root.path() + QLatin1String("/a/keep.txt")));
    // False is the answer for a folder that is already gone, for an empty path and for a folder
    // that still has content.
    QVERIFY(!TZAVDir::RemovePath(root.path() + QLatin1String("/a/b")));
    QVERIFY(!TZAVDir::RemovePath(QString()));
    QVERIFY(!TZAVDir::RemovePath(root.path() + QLatin1String("/a")));
}

void TestZAVDir::makePath()
{
    QTemporaryDir root;
    const QString path = root.path() + QLatin1String("/x/y/z");
    QVERIFY(!TZAVDirImpl::MakePath(QString()));
    QVERIFY(TZAVDirImpl::MakePath(path));
    QVERIFY(QFileInfo(path).isDir());
    // True means that the path was created by this call, so an existing folder gives false
    // although it can be used.
    QVERIFY(!TZAVDirImpl::MakePath(path));
    QVERIFY(TZAVDir::ExistDir(path));
    QVERIFY(!TZAVDir::ExistDir(path + QLatin1String("/none")));
}

void TestZAVDir::diskFreeSpace()
{
    QTemporaryDir root;
    struct statvfs info {
    };
    QCOMPARE(statvfs(QFile::encodeName(root.path()).constData(), &info), 0);
    // Free blocks times block size, counting the blocks reserved for root. The library must
    // measure the same figure, not the smaller one for ordinary users.
    const quint64 expected = quint64(info.f_bfree) * info.f_frsize;
    // Other programs may write between the two measurements, so 64 MiB of difference is allowed
    // either way. It is added on both sides because subtracting unsigned numbers could wrap
    // around.
    const quint64 slack = 64ull * 1024 * 1024;
    // Neither the file nor its folders exist yet, so the answer has to come from the file system
    // of the existing folder above them.
    const quint64 measured = TZAVDir::GetDiskFreeSpaceW(root.path() + QLatin1String("/not/yet/file.bin"));
    QVERIFY2(measured + slack >= expected && measured <= expected + slack,
             qPrintable(QStringLiteral("%1 vs %2").arg(measured).arg(expected)));

    // A relative path lies below the current folder, as a relative save path is written there.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root.path()));
    for (const QString& relative : {QStringLiteral("not/yet/file.bin"), QStringLiteral("./f"), QStringLiteral("x")}) {
        const quint64 below = TZAVDir::GetDiskFreeSpaceW(relative);
        QVERIFY2(below + slack >= expected && below <= expected + slack, qPrintable(relative));
    }
    QVERIFY(QDir::setCurrent(saved));
    // The expected message is announced before the call and must match exactly, or the test fails.
    // It shows the path after conversion to slashes.
    QTest::ignoreMessage(QtCriticalMsg, "get disk space free size failed, strDirPath[c:/data/file.bin], Invalid path.");
    // Paths with a drive letter are refused here and not taken as relative names; like the empty
    // path they give 0.
    QCOMPARE(TZAVDir::GetDiskFreeSpaceW(QStringLiteral("c:\\data\\file.bin")), quint64(0));
    QTest::ignoreMessage(QtCriticalMsg, "get disk space free size failed, strDirPath[C:], Invalid path.");
    QCOMPARE(TZAVDir::GetDiskFreeSpaceW(QStringLiteral("C:")), quint64(0));
    QTest::ignoreMessage(QtCriticalMsg, "get disk space free size failed, strDirPath[], Invalid path.");
    QCOMPARE(TZAVDir::GetDiskFreeSpaceW(QString()), quint64(0));
}

void TestZAVDir::stubsChangeNothing()
{
    QTemporaryDir root;
    Write(root.path() + QLatin1String("/src/f.txt"));
    const QString target = root.path() + QLatin1String("/dst");
    // Both calls return false and do nothing: no target appears and the source stays complete.
    QVERIFY(!TZAVDir::CopyDir(root.path() + QLatin1String("/src"), target, true));
    QVERIFY(!TZAVDir::MoveDir(root.path() + QLatin1String("/src"), target, true));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QFileInfo::exists(root.path() + QLatin1String("/src/f.txt")));
    EPathFormateValidate result{};
    QVERIFY(!TZAVDir::DirFormateValidate(root.path(), result));
    QCOMPARE(TZAVDir::GetDirMaxLengthOfOS(), 260u);
}

QTEST_GUILESS_MAIN(TestZAVDir)
#include "TestZAVDir.moc"
