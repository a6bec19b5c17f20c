/*
 * Offers the application's folder texts and a set of path helpers as static calls. The folder
 * getters read what TZAVDirImpl holds, tree removal goes to TZAVTreeRemover and free space comes
 * from the platform layer. The separator conversions share Convert(), which works on text alone
 * and never looks at the disk.
 */
#include "libcoretools/TZAVDir.h"

#include "libcoretools/TZAVDirImpl.h"
#include "libcoretools/TZAVTreeRemover.h"
#include "platform/DiskSpace.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Replaces every occurrence of from, scanning left to right without looking again at inserted
// text, so doubling a separator ends. The answer is true even when nothing had to be replaced;
// only an empty source gives false.
bool Convert(const QString& source, QString& target, const QString& from, const QString& to)
{
    if (source.isEmpty())
        return false;
    target = source;
    target.replace(from, to);
    return true;
}

const QString kBackslash = QStringLiteral("\\");
const QString kSlash = QStringLiteral("/");

} // namespace

QString TZAVDir::GetDirAppData()
{
    return TZAVDirImpl::Instance().AppData();
}
QString TZAVDir::GetDirApp()
{
    return TZAVDirImpl::Instance().App();
}
QString TZAVDir::GetDirLog()
{
    return TZAVDirImpl::Instance().Log();
}
QString TZAVDir::GetDirDumpcore()
{
    return TZAVDirImpl::Instance().Dumpcore();
}
QString TZAVDir::GetDirMonitor()
{
    return TZAVDirImpl::Instance().Monitor();
}
QString TZAVDir::GetDirVersion()
{
    return TZAVDirImpl::Instance().Version();
}
QString TZAVDir::GetDirData()
{
    return TZAVDirImpl::Instance().Data();
}

unsigned int TZAVDir::GetDirMaxLengthOfOS()
{
    return 260;
}

bool TZAVDir::ExistDir(const QString& path)
{
    // True for whatever exists at path, a plain file included; a link counts only when its target
    // exists.
    return QFileInfo::exists(path);
}

bool TZAVDir::RemovePath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    // rmpath deletes empty folders only, so a folder with contents stays and the answer is false.
    return QDir().rmpath(path);
}

bool TZAVDir::RemoveDir(const QString& path)
{
    TZAVTreeRemover::TOptions options;
    options.withHidden = true;
    options.writableOnly = true;
    return TZAVTreeRemover::Remove(path, options);
}

quint64 TZAVDir::GetDiskFreeSpaceW(QString path)
{
    // Done before the checks, so that they and the platform call see a single kind of separator.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A drive letter names no file system here; any other relative path lies below the current
    // folder, where a relative save path is written.
    const bool driveLetter = path.size() >= 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':');
    // "C:/temp" is refused here, whereas "save/a.bin" goes on as a relative path.
    if (path.isEmpty() || driveLetter) {
        qCritical().noquote()
            << QStringLiteral("get disk space free size failed, strDirPath[%1], Invalid path.").arg(path);
        return 0;
    }
    // With "/home/u" as the current folder, "save/a.bin" becomes "/home/u/save/a.bin".
    if (!QDir::isAbsolutePath(path))
        path = QDir::current().absoluteFilePath(path);
    std::uint64_t freeBytes = 0;
    // encodeName gives the bytes the file system uses for the name, which the platform call
    // expects instead of UTF-16.
    if (!platform::DiskFreeBytes(QFile::encodeName(path).toStdString(), freeBytes)) {
        qWarning() << "get disk space failed, strDir: " << path;
        return 0;
    }
    return freeBytes;
}

bool TZAVDir::CopyDir(const QString&, const QString&, bool)
{
    return false;
}

bool TZAVDir::MoveDir(const QString&, const QString&, bool)
{
    return false;
}

bool TZAVDir::DirFormateValidate(const QString&, EPathFormateValidate&)
{
    return false;
}

bool TZAVDir::Backslash2DoubleBackslash(const QString& source, QString& target)
{
    return Convert(source, target, kBackslash, kBackslash + kBackslash);
}

bool TZAVDir::DoubleBackslash2QuadBackslash(const QString& source, QString& target)
{
    // Searches for pairs, so a single backslash stays as it is and two become four.
    const QString pair = kBackslash + kBackslash;
    return Convert(source, target, pair, pair + pair);
}

bool TZAVDir::Backslash2Slash(const QString& source, QString& target)
{
    return Convert(source, target, kBackslash, kSlash);
}

bool TZAVDir::DoubleBlackslash2Slash(const QString& source, QString& target)
{
    return Convert(source, target, kBackslash, kSlash);
}

bool TZAVDir::Slash2Backslash(const QString& source, QString& target)
{
    return Convert(source, target, kSlash, kBackslash);
}

// The class has no data members, so there is nothing to copy.
TZAVDir& TZAVDir::operator=(const TZAVDir&)
{
    return *this;
}
