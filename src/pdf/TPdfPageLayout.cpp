/*
 * Works out where each page of a single column stands in the view and turns view points into page
 * points and back. Page rectangles stay unzoomed in mRects; PageTop, PageLeft and their siblings
 * derive pixel positions from them, the zoom and the scroll position at each call, so only the
 * content size is stored and has to be refreshed. Zoom changes pass through ZoomAt, which keeps a
 * view point in place. Rotation is only stored here and has no part in the mapping.
 */
#include "pdf/TPdfPageLayout.h"

#include <QtGlobal>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Scroll bars take ints; far offsets stop at the ends of the range instead of wrapping.
int Saturate(double v)
{
    // Converting NaN or an out-of-range double to int is undefined in C++, so both are caught
    // before the cast.
    if (std::isnan(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

} // namespace

void TPdfPageLayout::SetPageRects(const QList<QRectF>& rects)
{
    mRects = rects;
    UpdateContentHeight();
}

void TPdfPageLayout::SetPageFlags(const QList<int>& flags)
{
    mFlags = flags;
}

bool TPdfPageLayout::CanFit() const
{
    return !mRects.isEmpty() && mRects.first().width() > 0 && mRects.first().height() > 0;
}

void TPdfPageLayout::SetViewportSize(double w, double h)
{
    mViewportWidth = w;
    mViewportHeight = h;
    // The fit types measure by the first page and leave 4 pixels free: a view 804 wide and a page
    // 400 wide give zoom 2.
    if (mZoomType == 1 && CanFit())
        ZoomAt(w / 2, h / 2, (w - 4) / mRects.first().width());
    else if (mZoomType == 2 && CanFit())
        ZoomAt(w / 2, h / 2, (h - 4) / mRects.first().height());
    else if (mZoomType != 1 && mZoomType != 2) {
        UpdateContentHeight();
        UpdateContentWidth();
    }
    mRepaint = true;
}

void TPdfPageLayout::SetZoomParam(const TPdfZoomParam& param)
{
    // Stored first, because SetViewportSize picks the fit by mZoomType.
    mZoomType = param.type;
    if (param.type == 0 || param.type == 3)
        ZoomAt(mViewportWidth / 2, mViewportHeight / 2, param.zoom);
    else
        SetViewportSize(mViewportWidth, mViewportHeight);
}

void TPdfPageLayout::ZoomAt(double ax, double ay, double zoom)
{
    if (mRects.isEmpty() || std::isnan(zoom))
        return;
    const double z = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (std::fabs(mZoom - z) < 1e-5)
        return;
    int anchor = PageCount() - 1;
    for (int i = 0; i < PageCount(); ++i) {
        if (PageBottom(i) > ay) {
            anchor = i;
            break;
        }
    }
    const double oldTop = PageTop(anchor);
    // The part of the anchor page above ay grows with the zoom while the offset does not. From
    // zoom 1 to 2 with page 0 at top 2, no scroll and ay 102: 0 + 2 - 102 + 100 * 2 = 100, and the
    // same page point is at 102 again.
    mScrollY = mRects[anchor].y() * z + PageOffset(anchor) - ay + (ay - oldTop) * z / mZoom;
    mScrollY = std::max(mScrollY, 0.0);
    mScrollX = (mScrollX + ax) * z / mZoom - ax;
    mZoom = z;
    UpdateContentHeight();
    UpdateContentWidth();
    // When the content is narrower than the viewport the upper limit is negative and wins;
    // PageLeft then leaves mScrollX out.
    mScrollX = std::min(std::max(mScrollX, 0.0), mContentWidth - mViewportWidth);
}

void TPdfPageLayout::SetRotation(int rotation)
{
    mRotation = rotation;
    mRepaint = true;
}

int TPdfPageLayout::ScrollX() const
{
    return Saturate(mScrollX);
}

int TPdfPageLayout::ScrollY() const
{
    return Saturate(mScrollY);
}

void TPdfPageLayout::SetScrollX(int x)
{
    mScrollX = x;
    mRepaint = true;
}

void TPdfPageLayout::SetScrollY(int y)
{
    mScrollY = y;
    mRepaint = true;
}

void TPdfPageLayout::ScrollToPage(int page)
{
    if (mRects.isEmpty())
        return;
    page = std::clamp(page, 0, PageCount() - 1);
    // PageTop is relative to the view, so it is added to the scroll position; the page then starts
    // kMargin below the upper edge.
    mScrollY += PageTop(page) - kMargin;
    mRepaint = true;
}

void TPdfPageLayout::DragBy(double dx, double dy)
{
    const double targetX = mScrollX - dx;
    const double targetY = mScrollY - dy;
    const double newX = std::min(std::max(targetX, 0.0), mContentWidth - mViewportWidth);
    const double newY = std::min(std::max(targetY, 0.0), mContentHeight - mViewportHeight);
    mScrollX = newX;
    mScrollY = newY;
    mRepaint = std::fabs(newX - targetX) > 1e-5 || std::fabs(newY - targetY) > 1e-5;
}

int TPdfPageLayout::CurrentPage() const
{
    for (int i = 0; i < PageCount(); ++i) {
        if (PageBottom(i) > 0)
            return i;
    }
    return PageCount() - 1;
}

void TPdfPageLayout::VisibleRange(int& first, int& end) const
{
    first = PageCount();
    for (int i = 0; i < PageCount(); ++i) {
        if (PageBottom(i) >= 0) {
            first = i;
            break;
        }
    }
    end = first;
    while (end < PageCount() && PageTop(end) < mViewportHeight)
        ++end;
}

bool TPdfPageLayout::IsPageVisible(int page) const
{
    if (page < 0 || page >= PageCount())
        return false;
    return PageBottom(page) >= 0 && PageTop(page) <= mViewportHeight;
}

int TPdfPageLayout::CollapsedUpTo(int page) const
{
    int count = 0;
    for (int i = 0; i <= page && i < mFlags.size(); ++i)
        count += mFlags[i] == 1 ? 1 : 0;
    return count;
}

double TPdfPageLayout::PageOffset(int page) const
{
    // Collapsed pages take no gap: with flags {0, 1, 1, 0} pages 0 to 2 share offset 2 and page 3
    // gets 6.
    return kMargin + kGap * (page - CollapsedUpTo(page));
}

double TPdfPageLayout::PageTop(int page) const
{
    return mRects.value(page).y() * mZoom + PageOffset(page) - mScrollY;
}

double TPdfPageLayout::PageBottom(int page) const
{
    const QRectF r = mRects.value(page);
    return (r.y() + r.height()) * mZoom + PageOffset(page) - mScrollY;
}

double TPdfPageLayout::PageLeft(int page) const
{
    if (mViewportWidth > mContentWidth)
        return (mViewportWidth - PageWidth(page)) / 2;
    return (mContentWidth - PageWidth(page)) / 2 - mScrollX;
}

double TPdfPageLayout::PageRight(int page) const
{
    return PageLeft(page) + PageWidth(page);
}

double TPdfPageLayout::PageWidth(int page) const
{
    return mRects.value(page).width() * mZoom;
}

double TPdfPageLayout::PageHeight(int page) const
{
    return mRects.value(page).height() * mZoom;
}

QPointF TPdfPageLayout::PageToView(int page, QPointF p) const
{
    // Page y grows upwards and view y downwards, so y is measured from the page's lower edge: at
    // zoom 2 with that edge at 500, y 100 lands at 300.
    return QPointF(p.x() * mZoom + PageLeft(page), PageBottom(page) - p.y() * mZoom);
}

QPointF TPdfPageLayout::ViewToPage(int page, QPointF v) const
{
    return QPointF((v.x() - PageLeft(page)) / mZoom, (PageBottom(page) - v.y()) / mZoom);
}

int TPdfPageLayout::PageAt(QPointF v, double& x, double& y) const
{
    for (int i = 0; i < PageCount(); ++i) {
        // Only the lower edge is tested, so a point in a gap belongs to the page after it, and x
        // may lie outside the page.
        if (v.y() < PageBottom(i)) {
            const QPointF p = ViewToPage(i, v);
            x = p.x();
            y = p.y();
            return i;
        }
    }
    return -1;
}

bool TPdfPageLayout::IsCollapsed(int page) const
{
    return mFlags.value(page) == 1;
}

int TPdfPageLayout::NearestShownPage(int start) const
{
    // Later pages are tried before earlier ones, start included; with none shown, start comes
    // back.
    for (int i = std::max(start, 0); i < mFlags.size(); ++i) {
        if (mFlags[i] == 0)
            return i;
    }
    for (int i = std::min(start, int(mFlags.size()) - 1); i >= 0; --i) {
        if (mFlags[i] == 0)
            return i;
    }
    return start;
}

int TPdfPageLayout::ShownPageCount() const
{
    return int(std::count(mFlags.begin(), mFlags.end(), 0));
}

int TPdfPageLayout::ShownIndex(int page) const
{
    return page - CollapsedUpTo(page);
}

void TPdfPageLayout::UpdateContentWidth()
{
    double widest = 0;
    for (int i = 0; i < PageCount(); ++i)
        widest = std::max(widest, PageWidth(i));
    mContentWidth = widest + kGap;
    mRepaint = true;
}

void TPdfPageLayout::UpdateContentHeight()
{
    if (mRects.isEmpty()) {
        mContentHeight = 0;
        return;
    }
    double sum = 0;
    for (const QRectF& r : mRects)
        sum += r.height();
    const int shown = PageCount() - CollapsedUpTo(PageCount() - 1);
    mContentHeight = sum * mZoom + kGap * shown;
    const double last = PageHeight(PageCount() - 1);
    // A short last page gets room below it so that it can be scrolled to the top: 100 pixels of
    // page in a viewport of 250 add 150.
    if (last < mViewportHeight)
        mContentHeight += mViewportHeight - last;
}
