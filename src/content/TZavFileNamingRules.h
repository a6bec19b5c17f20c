#pragma once

#include <QString>
#include <QStringList>

// Names of goods files: the goods id leads the file name, so that the goods library can tell
// which goods a local file belongs to. No state.
class TZavFileNamingRules
{
public:
    // folder + "/" + goodsId + "_" + cleaned name + ".zav" or ".zozu", and that + ".down" for
    // the download. False for empty arguments, a missing folder, a goods id that is not all
    // decimal digits, a name with neither suffix, or a path without room for a name.
    static bool SaveFilePath(const QString& folder, const QString& goodsId, const QString& fileName, QString* filePath,
                             QString* downloadPath);
    // The goods id that leads an existing file's name. True also for a leading 0, which
    // leaves goodsId as it was.
    static bool ParseGoodsId(const QString& path, QString* goodsId);
    // A goods id that comes from outside (a link, a server reply): decimal digits only, at most
    // 20 of them (a 64-bit id), so it can go into an address or a path unescaped.
    static bool IsGoodsId(const QString& text);
    // The ids of a list that IsGoodsId accepts; the others are logged under who and left out.
    static QStringList GoodsIdsOnly(const QStringList& ids, const char* who);

private:
    static QString cleanedName(const QString& fileName, const QString& suffix, int budget, int otherBytes);
};
