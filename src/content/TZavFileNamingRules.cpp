/*
 * Makes the local path for a downloaded goods file and reads the goods id back from such a path.
 * SaveFilePath joins folder, id, an underscore, the cleaned name and the suffix; ParseGoodsId
 * relies on that underscore to split the id off again. The name is the only part that gets
 * shortened, first by UTF-16 units for the path, then by UTF-8 bytes for the file name.
 */
#include "content/TZavFileNamingRules.h"

#include <QDebug>
#include <QFileInfo>
#include <QStringList>

namespace {

const int kPathBudget = 198;
// The longest file name Linux accepts, in bytes.
const int kMaxNameBytes = 255;
// Added to the stored name while the file downloads: the longest name made from a goods file.
const char kDownloadSuffix[] = ".down";

bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Compared with ASCII digits on purpose: QChar::isDigit would also accept the digits of other
    // scripts.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Cuts a text to at most length UTF-16 units without splitting a surrogate pair.
QString cutUnits(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    // If the last unit kept were the first half of a pair, the cut moves one unit back: a letter
    // plus an emoji cut to 2 units leaves the letter.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

// Cuts a text to at most bytes UTF-8 bytes, on a character boundary.
QString cutUtf8(const QString& text, int bytes)
{
    int used = 0;
    int units = 0;
    while (units < text.size()) {
        const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size()
                          && text.at(units + 1).isLowSurrogate();
        const int width = pair ? 2 : 1;
        const int size = text.midRef(units, width).toUtf8().size();
        // Stops before a character that would not fit whole: "aé" cut to 2 bytes gives "a", since
        // "é" needs two more.
        if (used + size > bytes)
            break;
        used += size;
        units += width;
    }
    return text.left(units);
}

} // namespace

bool TZavFileNamingRules::SaveFilePath(const QString& folder, const QString& goodsId, const QString& fileName,
                                       QString* filePath, QString* downloadPath)
{
    // The goods id comes from the server and becomes part of a path: digits only.
    if (folder.isEmpty() || goodsId.isEmpty() || fileName.isEmpty() || !QFileInfo(folder).isDir()
        || !allDigits(goodsId))
        return false;
    QString suffix;
    if (fileName.endsWith(QLatin1String(".zav"), Qt::CaseInsensitive))
        suffix = QStringLiteral(".zav");
    else if (fileName.endsWith(QLatin1String(".zozu"), Qt::CaseInsensitive))
        suffix = QStringLiteral(".zozu");
    else
        return false;
    // With a folder of 100 units, a 10-digit id and ".zozu", 198 - 5 - 100 - 10 leaves 83 units
    // for the name.
    const int budget = kPathBudget - suffix.size() - folder.size() - goodsId.size();
    if (budget <= 0) {
        qWarning() << "TZavFileNamingRules::SaveFilePath"
                   << "path is too long";
        return false;
    }
    // Bytes of the file name besides the cleaned name: for a 10-digit id and ".zozu" 10 + 1 + 5 +
    // 5 = 21, leaving 234 of 255. The download suffix is counted so that the temporary name fits
    // too.
    const int otherBytes = goodsId.toUtf8().size() + 1 + suffix.size() + int(sizeof(kDownloadSuffix)) - 1;
    const QString name = cleanedName(fileName, suffix, budget, otherBytes);
    const QString path = folder + QLatin1Char('/') + goodsId + QLatin1Char('_') + name + suffix;
    if (filePath)
        *filePath = path;
    if (downloadPath)
        *downloadPath = path + QLatin1String(kDownloadSuffix);
    return true;
}

QString TZavFileNamingRules::cleanedName(const QString& fileName, const QString& suffix, int budget, int otherBytes)
{
    QString name = fileName;
    // The suffix was matched regardless of case but has the same length, so ".ZAV" is cut off and
    // later replaced by ".zav".
    name.chop(suffix.size());
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : forbidden)
        name.remove(c);
    return cutUtf8(cutUnits(name, budget), kMaxNameBytes - otherBytes);
}

bool TZavFileNamingRules::ParseGoodsId(const QString& path, QString* goodsId)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // baseName ends at the first dot, so "123_book.v2.zav" is split into "123" and "book".
    const QStringList parts = info.baseName().split(QLatin1Char('_'));
    if (parts.size() < 2 || !allDigits(parts.first()))
        return false;
    bool ok = false;
    const qulonglong number = parts.first().toULongLong(&ok);
    if (!ok)
        return false;
    // An id of zero still returns true but leaves goodsId unset, so callers should initialise it.
    // Digits too large for 64 bits have already failed above.
    if (number != 0 && goodsId)
        *goodsId = parts.first();
    return true;
}

QStringList TZavFileNamingRules::GoodsIdsOnly(const QStringList& ids, const char* who)
{
    QStringList kept;
    for (const QString& id : ids) {
        if (IsGoodsId(id))
            kept << id;
        else
            qWarning() << who << "not a goods id, left out:" << id.left(40);
    }
    return kept;
}

bool TZavFileNamingRules::IsGoodsId(const QString& text)
{
    // 20 digits is the length of the largest unsigned 64-bit number; the value itself is not
    // checked.
    return text.size() <= 20 && allDigits(text);
}
