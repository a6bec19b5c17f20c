/*
 * Declares the geometry used for scrolling, painting and hit testing: page rectangles and flags go
 * in, the setters change zoom and scroll state, and the const methods compute pixel positions from
 * them. Pages are addressed by their index in mRects. Changes are noted in mRepaint, which callers
 * read and clear.
 */
#pragma once

#include "pdf/TPdfZoomParam.h"

#include <QList>
#include <QPointF>
#include <QRectF>

// The pages of a book in one column on screen: zoom, rotation, scroll position and viewport,
// and the mapping between page units (y up) and view pixels (y down).
class TPdfPageLayout
{
public:
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 64.0;
    // kGap and kMargin are view pixels and do not scale with the zoom.
    static constexpr double kGap = 4.0;
    static constexpr double kMargin = 2.0;

    void SetPageRects(const QList<QRectF>& rects);
    // Does not recompute the content height, which leaves out the gaps of collapsed pages; flags
    // given before the rectangles are counted at once.
    void SetPageFlags(const QList<int>& flags);
    void SetViewportSize(double w, double h);
    void SetZoomParam(const TPdfZoomParam& param);
    void ZoomAt(double ax, double ay, double zoom);
    void SetRotation(int rotation);
    int Rotation() const { return mRotation; }
    double ZoomFactor() const { return mZoom; }
    int ZoomType() const { return mZoomType; }
    int ScrollX() const;
    int ScrollY() const;
    void SetScrollX(int x);
    void SetScrollY(int y);
    double ContentWidth() const { return mContentWidth; }
    double ContentHeight() const { return mContentHeight; }
    double ViewportWidth() const { return mViewportWidth; }
    double ViewportHeight() const { return mViewportHeight; }
    int PageCount() const { return mRects.size(); }
    QRectF PageRect(int page) const { return mRects.value(page); }

    void ScrollToPage(int page);
    void DragBy(double dx, double dy);
    int CurrentPage() const;
    // first is included, end is not; both are equal when no page is in view.
    void VisibleRange(int& first, int& end) const;
    bool IsPageVisible(int page) const;
    double PageTop(int page) const;
    double PageBottom(int page) const;
    double PageLeft(int page) const;
    double PageRight(int page) const;
    double PageWidth(int page) const;
    double PageHeight(int page) const;
    QPointF PageToView(int page, QPointF p) const;
    QPointF ViewToPage(int page, QPointF v) const;
    // x and y are written only when the result is not -1.
    int PageAt(QPointF v, double& x, double& y) const;
    bool IsCollapsed(int page) const;
    int NearestShownPage(int start) const;
    int ShownPageCount() const;
    int ShownIndex(int page) const;
    bool NeedsRepaint() const { return mRepaint; }
    void SetNeedsRepaint(bool repaint) { mRepaint = repaint; }
    void ClearRepaint() { mRepaint = false; }

private:
    void UpdateContentWidth();
    void UpdateContentHeight();
    int CollapsedUpTo(int page) const;
    double PageOffset(int page) const;
    bool CanFit() const;

    double mZoom = 1.0;
    int mZoomType = 0;
    // Pixels from the content's upper left corner, with fractions; ScrollX and ScrollY drop these.
    double mScrollX = 0;
    double mScrollY = 0;
    double mContentWidth = 1.0;
    double mContentHeight = 1.0;
    double mViewportWidth = 1.0;
    double mViewportHeight = 1.0;
    bool mRepaint = false;
    int mRotation = 0;
    QList<QRectF> mRects;
    // Parallel to mRects: 1 is a collapsed page, 0 a shown one; a page past the end counts as not
    // collapsed.
    QList<int> mFlags;
};
