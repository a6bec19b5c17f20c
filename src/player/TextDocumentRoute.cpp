/*
 * Decides by suffix what the office viewer gets, and reads a local file whole into memory before
 * handing it to TOfficeAppManager.
 */
#include "player/TextDocumentRoute.h"

#include "player/TOfficeAppManager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {
// The download manager's bound too: no document the viewers take is larger.
const qint64 kMaxDocumentBytes = qint64(1) << 30;
} // namespace

bool IsViewableTextSuffix(const QString& suffix)
{
    return QStringLiteral("|TXT|C|CPP|HPP|H|LOG|XML|XHTML|HTML|HTM|CSS|JS|JAVA|JSP|ASP|INI|INF|REG|BAT|")
        .contains(suffix, Qt::CaseInsensitive);
}

bool IsOfficeSuffix(const QString& suffix)
{
    return TOfficeAppManager::Suffixes().contains(suffix.toLower());
}

bool OpenOfficeFile(const QString& path)
{
    const QFileInfo info(path);
    // The checks run before opening, so a refused file is never read. A file of exactly
    // 1,073,741,824 bytes still passes.
    if (!info.isFile() || !IsOfficeSuffix(info.suffix()) || info.size() > kMaxDocumentBytes) {
        qDebug() << "text viewer: not an office document, left unread:" << path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The read is bounded again, so a file that grew after the size check cannot exceed the limit.
    return OpenOfficeDocument(file.read(kMaxDocumentBytes), info.suffix());
}

bool OpenOfficeDocument(const QByteArray& bytes, const QString& suffix)
{
    return TOfficeAppManager::Instance()->openDocument(bytes, suffix);
}

void CloseOfficeDocuments()
{
    TOfficeAppManager::Instance()->closeAllServer();
}
