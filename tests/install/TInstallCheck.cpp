/*
 * Runs external programs and checks installed files for the install tests. AddTreeRows() fills a
 * data table with paths and kinds, and CheckEntry() judges one such row below a prefix, so the
 * same list serves a staged install and an unpacked package. Run() turns a blocking child process
 * into an exit code and its text, and MappedLibrary() reads from /proc which file a live process
 * has loaded. Problems come back as return values, which leaves the assertions to the calling
 * tests.
 */
#include "tests/install/TInstallCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace installcheck {

// The limit ms counts once for starting and again for finishing. The exit code stays at -1000 also
// when the program crashes, so comparing with 0 covers each of these failures.
TResult Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, int ms)
{
    TResult result;
    QProcess process;
    process.setProcessEnvironment(env);
    // Both streams share one buffer, which keeps error text next to the output it belongs to in a
    // failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(ms))
        return result;
    if (!process.waitForFinished(ms)) {
        // After the kill, the output gathered so far is still returned, so a hanging program shows
        // how far it got.
        process.kill();
        process.waitForFinished(10000);
        result.output = QString::fromLocal8Bit(process.readAll());
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

// Call it from a test's _data() slot. The paths carry no prefix, and each path is also its row's
// name. The list gives 17 rows and the icon sizes 9 more, 26 in all.
void AddTreeRows()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<char>("kind");
    const QList<QPair<QString, char>> entries{
        {QStringLiteral("lib/tavelo/Tavelo"), 'x'},
        {QStringLiteral("lib/tavelo/devicehub"), 'x'},
        {QStringLiteral("lib/tavelo/libcoretools.so"), 'f'},
        {QStringLiteral("lib/tavelo/libmediavault.so"), 'f'},
        {QStringLiteral("lib/tavelo/libpdflinks.so"), 'f'},
        {QStringLiteral("lib/tavelo/libplayer.so"), 'f'},
        {QStringLiteral("lib/tavelo/default.config"), 'f'},
        {QStringLiteral("lib/tavelo/resources/default.rcc"), 'f'},
        {QStringLiteral("lib/tavelo/resources/ui/libplayer.rcc"), 'f'},
        {QStringLiteral("lib/tavelo/translations"), 'd'},
        {QStringLiteral("lib/tavelo/udev/70-tavelo-pen.rules"), 'f'},
        {QStringLiteral("bin/tavelo"), 'l'},
        {QStringLiteral("lib/udev/rules.d/70-tavelo-pen.rules"), 'f'},
        {QStringLiteral("share/applications/tavelo.desktop"), 'f'},
        {QStringLiteral("share/icons/hicolor/scalable/apps/tavelo.svg"), 'f'},
        {QStringLiteral("share/doc/tavelo/copyright"), 'f'},
        {QStringLiteral("share/doc/tavelo/changelog.gz"), 'f'},
    };
    for (const auto& entry : entries)
        QTest::newRow(qPrintable(entry.first)) << entry.first << entry.second;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // Both %1 take the same number: 16 gives "share/icons/hicolor/16x16/apps/tavelo.png".
        // CheckEntry() reads the size back from that folder name, so the two must change together.
        const QString path = QStringLiteral("share/icons/hicolor/%1x%1/apps/tavelo.png").arg(size);
        QTest::newRow(qPrintable(path)) << path << 'p';
    }
}

QString CheckEntry(const QString& prefix, const QString& path, char kind)
{
    const QString full = prefix + QLatin1Char('/') + path;
    const QFileInfo info(full);
    switch (kind) {
    // isFile() follows links, so links are ruled out explicitly: the program itself has to lie
    // here.
    case 'x':
        return info.isFile() && info.isExecutable() && !info.isSymLink() ? QString()
                                                                         : QStringLiteral("not an executable file");
    case 'f':
        if (!info.isFile() || info.isSymLink() || info.size() == 0)
            return QStringLiteral("not a non-empty file");
        // Libraries and data are not executable; group and others may read everything.
        if (info.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther))
            return QStringLiteral("executable");
        return info.permissions() & QFile::ReadOther ? QString() : QStringLiteral("not readable by all");
    case 'd':
        return info.isDir() ? QString() : QStringLiteral("not a folder");
    case 'l': {
        // Relative, so that the tree works wherever it is unpacked.
        char target[256] = {};
        // Reads the link's own text, not the file it leads to. readlink() adds no terminator and
        // returns the length, or -1 for a missing path or one that is no link; both fail the
        // check.
        const ssize_t length = readlink(QFile::encodeName(full).constData(), target, sizeof target - 1);
        if (length <= 0 || QByteArray(target, int(length)) != "../lib/tavelo/Tavelo")
            return QStringLiteral("not a link to ../lib/tavelo/Tavelo");
        // This follows the link, so a correct text with no program behind it is still reported.
        return info.isExecutable() ? QString() : QStringLiteral("link target missing");
    }
    case 'p': {
        // Section 3 of "share/icons/hicolor/48x48/apps/tavelo.png" is "48x48", and its part before
        // the "x" gives 48.
        const int size = path.section(QLatin1Char('/'), 3, 3).section(QLatin1Char('x'), 0, 0).toInt();
        QImageReader reader(full);
        // The format is empty for a file that is missing or unreadable, so those end here as well.
        if (reader.format() != "png")
            return QStringLiteral("not a PNG");
        return reader.size() == QSize(size, size) ? QString() : QStringLiteral("wrong size");
    }
    default:
        return QStringLiteral("unknown kind");
    }
}

// Works only while the process lives and its maps may be read by this user; otherwise the result
// is empty.
QString MappedLibrary(qint64 pid, const QString& name)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return QString();
    // The leading slash makes the whole file name count: "libplayer.so" does not match
    // ".../otherlibplayer.so".
    const QByteArray tail = '/' + name.toUtf8();
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // The columns before the path (addresses, rights, offset, device, inode) hold no slash, so
        // the first one begins the path. A library has several mappings; the first match is
        // enough.
        const int at = line.indexOf('/');
        if (at >= 0 && line.endsWith(tail))
            return QString::fromUtf8(line.mid(at));
    }
    return QString();
}

} // namespace installcheck
