/*
 * Keeps one page's size and characters and answers questions about them: text, hit testing, search
 * and selection rectangles. The text queries go through EnsureText, which reads the characters
 * from the engine once and keeps them in mText until Reload drops them. The engine is asked by
 * mPdfIndex, while the results name the page by mPageIndex.
 */
#include "pdf/TPdfPage.h"

#include "pdf/TPdfDocument.h"
#include "pdf/engine/TPdfEngineDocument.h"

#include <QRectF>
#include <algorithm>
#include <cmath>

// A width or height that is not positive becomes 1.0. mSizeKnown tests the parameters, since the
// members already hold that 1.0, and EnsureLoaded relies on it to ask the engine again.
TPdfPage::TPdfPage(TPdfPageLayout* layout, int pdfIndex, int pageIndex, TPdfDocument* document, int collapsed,
                   double width, double height, EPdfBlockState state)
    : mDocument(document), mPdfIndex(pdfIndex), mPageIndex(pageIndex), mWidth(width > 0 ? width : 1.0),
      mHeight(height > 0 ? height : 1.0), mLayout(layout), mCollapsed(collapsed), mState(state),
      mSizeKnown(width > 0 && height > 0)
{
}

bool TPdfPage::EnsureText()
{
    if (!mTextLoaded) {
        // Set before the read, so a page that fails or is blank is not extracted again on each
        // call; Reload resets it.
        mTextLoaded = true;
        TPdfEngineDocument* book = mDocument ? mDocument->EngineDocument() : nullptr;
        if (book && mState != EPdfBlockState::NotLoadable) {
            const EPdfBlockState state = book->ExtractText(mPdfIndex, mText);
            if (state != EPdfBlockState::Rendered)
                mState = state;
        }
    }
    return mText.Count() > 0;
}

const TPdfTextModel& TPdfPage::Characters()
{
    EnsureText();
    return mText;
}

QString TPdfPage::Text()
{
    if (!EnsureText())
        return QString();
    // 63 is a length, as in RangeRecord's call, so a longer page gives its start, not its whole
    // text.
    const std::u32string text = mText.Text(0, 63);
    return QString::fromUcs4(text.data(), int(text.size()));
}

int TPdfPage::CharIndexAt(double x, double y)
{
    return EnsureText() ? mText.CharIndexAt(x, y, kCharTolerance) : -1;
}

QList<TPdfSearchHit> TPdfPage::Find(const QString& text)
{
    QList<TPdfSearchHit> hits;
    if (text.isEmpty() || !EnsureText())
        return hits;
    // A character outside the 16-bit range is two QChars but one element here, the unit mText
    // searches in.
    const QVector<uint> ucs4 = text.toUcs4();
    const std::u32string needle(ucs4.begin(), ucs4.end());
    for (const TPdfTextModel::TMatch& m : mText.Find(needle)) {
        const std::u32string found = mText.Text(m.first, m.second);
        hits.append(TPdfSearchHit{QString::fromUcs4(found.data(), int(found.size())), mPageIndex, m.first, m.second});
    }
    return hits;
}

TPdfSourceData TPdfPage::RangeRecord(int first, int last)
{
    TPdfSourceData record;
    record.SetPage(mPageIndex);
    record.SetKind(TPdfSourceData::KindSelection);
    record.SetFillRule(1);
    if (!EnsureText() || last < first)
        return record;
    // Boxes of one line merge; a line break always starts a new rectangle.
    QList<QRectF> boxes;
    QList<int> lineOf;
    int line = 0;
    for (int i = std::max(first, 0); i <= last && i < mText.Count(); ++i) {
        const TPdfTextModel::TChar& c = mText.At(i);
        if (c.IsEmptyBox()) {
            line += c.code == U'\n' ? 1 : 0;
            continue;
        }
        // The glyph box grown by 1 below, 3 to the right and 3 above.
        boxes.append(QRectF(c.x0, c.y0 - 1, c.x1 - c.x0 + 3, c.y1 - c.y0 + 4));
        lineOf.append(line);
    }
    if (boxes.isEmpty())
        return record;
    QList<QRect> lines;
    QRectF current = boxes.first();
    for (int i = 1; i < boxes.size(); ++i) {
        const QRectF& next = boxes[i];
        const double span = std::max(current.bottom(), next.bottom()) - std::min(current.top(), next.top());
        // Two boxes overlap vertically when their common span is less than the sum of their
        // heights: 99 to 113 and 103 to 117 span 18, less than 28, and merge; boxes that only
        // touch do not.
        if (lineOf[i] == lineOf[i - 1] && span < current.height() + next.height()) {
            current = current.united(next);
        } else {
            lines.append(current.toRect());
            current = next;
        }
    }
    // The loop stores a rectangle only when the next one starts, so the last is still open here.
    lines.append(current.toRect());
    record.SetRects(lines);
    const std::u32string text = mText.Text(first, last - first + 1);
    record.SetSelectedText(QString::fromUcs4(text.data(), int(text.size())));
    return record;
}

int TPdfPage::EnsureLoaded()
{
    if (mSizeKnown)
        return -1;
    TPdfEngineDocument* book = mDocument ? mDocument->EngineDocument() : nullptr;
    double w = 0, h = 0;
    if (book && book->PageSize(mPdfIndex, w, h) && w > 0 && h > 0) {
        mWidth = w;
        mHeight = h;
        mSizeKnown = true;
    }
    // 0 also comes back when the engine gave no usable size; SizeKnown tells the two apart.
    return 0;
}

int TPdfPage::Reload()
{
    if (!mDocument)
        return -1;
    mText.Clear();
    mTextLoaded = false;
    return 0;
}
