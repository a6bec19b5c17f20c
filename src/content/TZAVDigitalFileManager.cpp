/*
 * Gives the program loaded container readers and answers questions about formats and hot areas.
 * CreateReader chooses the reader class by suffix and hands it out only after Load succeeded; the
 * caller returns it through ReleaseReader. FindHotAreaPage asks the reader's cached index for a
 * page number first and fetches the page map only on a hit.
 */
#include "content/TZAVDigitalFileManager.h"

#include "content/TZavReader.h"
#include "content/TZozuReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

TZAVDigitalFileManager* TZAVDigitalFileManager::Instance()
{
    static TZAVDigitalFileManager manager;
    return &manager;
}

TZAVDigitalFileReader* TZAVDigitalFileManager::CreateReader(const QString& path)
{
    // Only the text after the last dot counts, in either case: "book.v2.zozu" gives "ZOZU". Other
    // suffixes leave reader null.
    const QString suffix = QFileInfo(path).suffix().toUpper();
    TZAVDigitalFileReader* reader = nullptr;
    if (suffix == QLatin1String("ZAV"))
        reader = new TZavReader;
    else if (suffix == QLatin1String("ZOZU"))
        reader = new TZozuReader;
    // A reader that failed to load is destroyed here, so callers never receive one that is not
    // loaded.
    if (reader && !reader->Load(path)) {
        delete reader;
        reader = nullptr;
    }
    return reader;
}

void TZAVDigitalFileManager::ReleaseReader(TZAVDigitalFileReader* reader)
{
    if (!reader)
        return;
    reader->Close();
    delete reader;
}

int TZAVDigitalFileManager::MediaCategory(const QString& format)
{
    static const QList<QPair<QStringList, EMediaCategory>> categories{
        {{QStringLiteral("mp4"), QStringLiteral("rmvb"), QStringLiteral("wmv"), QStringLiteral("avi"),
          QStringLiteral("mov"), QStringLiteral("mkv")},
         EMediaCategory::Video},
        {{QStringLiteral("mp3"), QStringLiteral("ogg"), QStringLiteral("wav")}, EMediaCategory::Audio},
        {{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("bmp"), QStringLiteral("gif"),
          QStringLiteral("jpeg"), QStringLiteral("ico"), QStringLiteral("tiff"), QStringLiteral("tif")},
         EMediaCategory::Image},
        {{QStringLiteral("pdf")}, EMediaCategory::Pdf},
        {{QStringLiteral("epub")}, EMediaCategory::Epub},
        {{QStringLiteral("txt"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xls"),
          QStringLiteral("xlsx"), QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("mmp"),
          QStringLiteral("mmpx")},
         EMediaCategory::Document},
        {{QStringLiteral("swf")}, EMediaCategory::Flash}};
    // The lists hold lower-case names without a dot, so "MP4" matches but ".mp4" falls through to
    // Unknown.
    const QString lower = format.toLower();
    for (const auto& category : categories) {
        if (category.first.contains(lower))
            return int(category.second);
    }
    return int(EMediaCategory::Unknown);
}

int TZAVDigitalFileManager::FindHotAreaPage(TZAVDigitalFileReader* reader, const QString& code,
                                            THotAreaPageNode* out) const
{
    if (!reader || !out)
        return -1;
    // Both numbers have at most five digits, so they compare as area codes do.
    const int last5 = int(code.right(5).toUInt());
    // A code ending in "10007" is looked up as 10007 and as 7. When both have areas, the lower
    // page wins, not the longer number.
    const int last3 = int(code.right(3).toUInt());
    int pageNo = 0;
    if (!reader->HotAreaIndex().FirstPage(last5, last3, &pageNo))
        return -1;
    // The index holds page numbers only, so the node itself is taken from the reader's map; out is
    // written only on success.
    QMap<int, THotAreaPageNode> pages;
    reader->GetPageMap(&pages);
    *out = pages.value(pageNo);
    return 0;
}

void TZAVDigitalFileManager::ErrorText(Error* record, int kind, const QString& text)
{
    if (!record)
        return;
    record->kind = kind;
    // A given text wins over the kind's own, which is translated at the time of the call.
    if (!text.isEmpty()) {
        record->text = text;
        return;
    }
    switch (kind) {
    case 0:
        record->text = QCoreApplication::translate("TZAVDigitalFileManager", "Load file failed");
        break;
    case 2:
        record->text = QCoreApplication::translate("TZAVDigitalFileManager", "Invalid ZAV Code");
        break;
    case 5:
        record->text = QCoreApplication::translate("TZAVDigitalFileManager", "Play failed");
        break;
    // Other kinds have no text of their own: the record gets the kind and keeps the text it had.
    default:
        break;
    }
}
