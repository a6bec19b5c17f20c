#pragma once

#include "pdf/TPdfSearchHit.h"
#include "pdf/TPdfSourceData.h"
#include "pdf/engine/EPdfEngineState.h"
#include "pdf/engine/TPdfTextModel.h"

#include <QList>
#include <QString>

class TPdfDocument;
class TPdfPageLayout;

// One page of an open book on the GUI thread: its size and its text, read lazily through the
// document's own instance. The render worker reads none of it but the document pointer.
class TPdfPage
{
public:
    static constexpr double kCharTolerance = 15.0;

    TPdfPage(TPdfPageLayout* layout, int pdfIndex, int pageIndex, TPdfDocument* document, int collapsed, double width,
             double height, EPdfBlockState state);

    TPdfDocument* Document() const { return mDocument; }
    int PdfIndex() const { return mPdfIndex; }
    int PageIndex() const { return mPageIndex; }
    double Width() const { return mWidth; }
    double Height() const { return mHeight; }
    // False while the book has given no usable size for the page.
    bool SizeKnown() const { return mSizeKnown; }
    int Collapsed() const { return mCollapsed; }
    EPdfBlockState State() const { return mState; }

    // The page's characters, read at first use.
    const TPdfTextModel& Characters();
    bool HasReadText() const { return mTextLoaded; }
    QString Text();
    int CharIndexAt(double x, double y);
    QList<TPdfSearchHit> Find(const QString& text);
    TPdfSourceData RangeRecord(int first, int last);
    // Reads the page's size when it is not known yet: 0, or -1 when it was known.
    int EnsureLoaded();
    // Forgets the page's text, which is read again at its next use: 0, or -1 without a document.
    int Reload();

private:
    bool EnsureText();

    TPdfDocument* mDocument;
    int mPdfIndex;
    int mPageIndex;
    double mWidth;
    double mHeight;
    TPdfPageLayout* mLayout;
    int mCollapsed;
    EPdfBlockState mState;
    bool mSizeKnown;
    bool mTextLoaded = false;
    TPdfTextModel mText;
};
