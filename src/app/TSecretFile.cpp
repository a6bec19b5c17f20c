/*
 * Resolves a configured path, checks the file's type, size and permissions, and only then opens
 * and reads it. Each refusal returns false before content is touched, except the final size check.
 */
#include "app/TSecretFile.h"

#include "app/TCommonApp.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString ResolvePath(const QString& configuredPath)
{
    // An empty path passes through unchanged, and Read reports it as not configured.
    if (configuredPath.isEmpty() || QDir::isAbsolutePath(configuredPath))
        return configuredPath;
    const QString configDir = TCommonApp::Instance()->GetConfigDir();
    return configDir.isEmpty() ? QString() : QDir(configDir).filePath(configuredPath);
}

} // namespace

bool TSecretFile::Read(const QString& configuredPath, QByteArray& content, qint64 maxSize)
{
    const QString path = ResolvePath(configuredPath.trimmed());
    if (path.isEmpty()) {
        qWarning() << "TSecretFile::Read"
                   << "no file is configured";
        return false;
    }
    const QFileInfo info(path);
    const QFileDevice::Permissions open = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                          | QFileDevice::WriteOther;
    if (!info.isFile() || info.size() > maxSize) {
        qWarning() << "TSecretFile::Read"
                   << "not a readable file of at most" << maxSize << "bytes:" << path;
        return false;
    }
    // One of these bits is enough to refuse: mode 0640 fails on ReadGroup, 0600 passes.
    if (info.permissions() & open) {
        qWarning() << "TSecretFile::Read"
                   << "group or others may access it; allow its owner only (mode 0600):" << path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "TSecretFile::Read"
                   << "cannot open" << path << file.errorString();
        return false;
    }
    // Asks for one byte over the limit, so a file that grew since the size check is noticed: 65537
    // bytes against 65536 return false.
    content = file.read(maxSize + 1);
    return content.size() <= maxSize;
}
