#include "player/TextDocumentRoute.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <iterator>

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
    static const char* const suffixes[] = {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "mmp", "mmpx"};
    const QString lower = suffix.toLower();
    return std::any_of(std::begin(suffixes), std::end(suffixes),
                       [&](const char* known) { return lower == QLatin1String(known); });
}

bool OpenOfficeFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !IsOfficeSuffix(info.suffix()) || info.size() > kMaxDocumentBytes) {
        qDebug() << "text viewer: not an office document, left unread:" << path;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return OpenOfficeDocument(file.read(kMaxDocumentBytes), info.suffix());
}

bool OpenOfficeDocument(const QByteArray& bytes, const QString& suffix)
{
    qDebug() << "text viewer: no office viewer for" << suffix << bytes.size() << "bytes";
    return false;
}

void CloseOfficeDocuments() {}
