#include "libplayer/TMediaDrop.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace libplayer {

bool TMediaDrop::Accept(const QMimeData* data, const QString& suffixes, QString* path, QString* name)
{
    if (!data || data->urls().size() != 1)
        return false;
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists() || !info.isFile())
        return false;
    // Whole suffixes only: "p4" is no "MP4", and a file without suffix is no media.
    const QString suffix = info.suffix();
    if (suffix.isEmpty() || !suffixes.split(QLatin1Char('|'), Qt::SkipEmptyParts).contains(suffix, Qt::CaseInsensitive))
        return false;
    *path = info.filePath();
    *name = info.fileName();
    return true;
}

} // namespace libplayer
