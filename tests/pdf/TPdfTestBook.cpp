/*
 * Generates a PDF in a temporary folder, keeps the generator's word records, and opens the result
 * by loading and building pages in one go. The document holds a bare pointer to the file object,
 * so the document has to be destroyed first whenever either is replaced.
 */
#include "tests/pdf/TPdfTestBook.h"

#include "pdf/TLocalFile.h"
#include "pdf/TPdfDocument.h"
#include "tests/content/TContentFixtures.h"

// Constructor and destructor are defined here because unique_ptr needs the complete types that the
// header just forward-declares.
TPdfTestBook::TPdfTestBook() = default;

TPdfTestBook::~TPdfTestBook()
{
    mDocument.reset();
}

bool TPdfTestBook::Make(const QJsonObject& description, const QStringList& extra)
{
    mPath = mDir.filePath(QStringLiteral("book.pdf"));
    return TContentFixtures::MakePdf(mPath, description, extra, &mWords);
}

bool TPdfTestBook::Open(TPdfRenderCacheMgr* cache)
{
    mDocument.reset();
    mFile.reset(new TLocalFile(mPath));
    mDocument.reset(new TPdfDocument(mPath, cache, mFile.get()));
    mDocument->Load();
    mDocument->BuildPages();
    return mDocument->IsReady();
}

QJsonObject TPdfTestBook::Word(int page, const QString& text, int n) const
{
    const QJsonArray words =
        mWords.value(QStringLiteral("pages")).toArray().at(page).toObject().value(QStringLiteral("words")).toArray();
    for (const QJsonValue& w : words) {
        // The count drops on matching words alone, so n = 1 gives the second match. Too few
        // matches, or a page out of range, give an empty object.
        if (w.toObject().value(QStringLiteral("text")).toString() == text && n-- == 0)
            return w.toObject();
    }
    return QJsonObject();
}

QJsonObject TPdfTestBook::TextPage(const QString& text, int rotate)
{
    QJsonObject item{{QStringLiteral("x"), 72},
                     {QStringLiteral("y"), 700},
                     {QStringLiteral("size"), 12},
                     {QStringLiteral("text"), text}};
    return QJsonObject{{QStringLiteral("rotate"), rotate}, {QStringLiteral("text"), QJsonArray{item}}};
}
