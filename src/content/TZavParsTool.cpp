/*
 * Chooses a reader by the file name's suffix, lets it load the file and hands on the content
 * information it finds. Both public methods take that same path through readerFor, Load and
 * GetContentInfo. The readers are members that are used again for the next file, so values are
 * copied out of them before returning.
 */
#include "content/TZavParsTool.h"

#include "content/records/TLocalGoodsInfo.h"

#include <QFileInfo>

TZavParsTool::TZavParsTool(QObject* parent) : QObject(parent) {}

TZavParsTool::~TZavParsTool() = default;

TZAVDigitalFileReader* TZavParsTool::readerFor(const QString& name)
{
    if (name.endsWith(QLatin1String(".ZAV"), Qt::CaseInsensitive))
        return &m_zavReader;
    if (name.endsWith(QLatin1String(".ZOZU"), Qt::CaseInsensitive))
        return &m_zozuReader;
    return nullptr;
}

bool TZavParsTool::ParseFile(const QString& path, TLocalGoodsInfo* out)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() <= 0)
        return false;
    TZAVDigitalFileReader* reader = readerFor(path);
    if (!reader || !reader->Load(path))
        return false;
    const TZavContentInfo* info = reader->GetContentInfo();
    if (!info)
        return false;
    if (out) {
        *out = TLocalGoodsInfo();
        out->path = path;
        out->uuid = info->uuid;
        out->name = info->name;
        out->fileType = info->fileType;
        // Padding makes codes from both readers comparable: "2" becomes "000002", while a code of
        // six or more characters stays as it is.
        out->serviceCode = info->serviceCode.rightJustified(6, QLatin1Char('0'));
        out->codeRanges = info->codeRanges;
        out->prefixCode = info->prefixCode;
        out->version = info->contentVersion.toInt();
        out->versionName = info->contentVersionName;
        out->publicationName = info->publicationName;
        out->author = info->author;
        out->publisher = info->publisher;
        out->fileSize = file.size();
        out->lastModified = file.lastModified();
    }
    return true;
}

QString TZavParsTool::GetContentUuid(const QString& path)
{
    // Only the name used to choose the reader loses ".down": "5_a.zav.down" selects the ".zav"
    // reader, but Load still opens the file under its real path.
    QString name = path;
    if (name.endsWith(QLatin1String(".down"), Qt::CaseInsensitive))
        name.chop(5);
    TZAVDigitalFileReader* reader = readerFor(name);
    if (!reader || !reader->Load(path))
        return QString();
    const TZavContentInfo* info = reader->GetContentInfo();
    return info ? info->uuid : QString();
}
