#pragma once

#include <QList>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QUrl>

class QPainter;
class TPdfPageLayout;

// One outline drawn over a page: a hot area, a search hit or a text selection. Point lists are
// cubic Bezier outlines in page units (y up); the path is built for the page's rotation.
class TPdfSourceData
{
public:
    enum EKind {
        KindArea = 1,
        KindHotArea = 2,
        KindFrame = 4,
        KindSelection = 16,
        KindSearchHit = 32,
    };

    bool operator==(const TPdfSourceData& other) const;
    bool operator<(const TPdfSourceData& other) const;

    int Page() const { return mPage; }
    void SetPage(int page) { mPage = page; }
    QString Suffix() const { return mSuffix; }
    void SetSuffix(const QString& suffix) { mSuffix = suffix; }
    QString Id() const { return mId; }
    void SetId(const QString& id) { mId = id; }
    QString SelectedText() const { return mSelectedText; }
    void SetSelectedText(const QString& text) { mSelectedText = text; }
    int Kind() const { return mKind; }
    void SetKind(int kind) { mKind = kind; }
    int FillRule() const { return mFillRule; }
    void SetFillRule(int rule) { mFillRule = rule; }
    bool IsCurrent() const { return mCurrent; }
    void SetCurrent(bool current) { mCurrent = current; }
    QUrl Link() const { return QUrl(mLink); }
    const QList<QList<QPoint>>& PointLists() const { return mPointLists; }
    const QPainterPath& Path() const { return mPath; }
    // How often the path was built; a zoom change must not rebuild it.
    int BuildCount() const { return mBuildCount; }
    // How often the outline was flattened for drawing: once per zoom and rotation, never per repaint.
    int DrawBuildCount() const { return mDrawBuildCount; }

    void AddPath(const QList<QPoint>& points);
    void SetRects(const QList<QRect>& rects);
    void Clear();
    void BuildPath();
    void Paint(QPainter* painter, const TPdfPageLayout* layout);
    bool Contains(QPoint point) const;
    bool IsVisibleIn(QRect view, const TPdfPageLayout* layout) const;
    QPointF TopLeft() const;
    QPoint BottomRight() const;
    QPoint RotatePoint(QPoint p) const;
    bool FromXml(const QString& xml);
    QString ToXml() const;

private:
    void PaintShapes(QPainter* painter, const QPainterPath& path) const;

    int mPage = -1;
    QPainterPath mPath;
    QList<QList<QPoint>> mPointLists;
    QList<TPdfSourceData> mChildren;
    int mFillRule = 0;
    QString mSuffix;
    QString mSelectedText;
    QString mText;
    QString mId;
    int mValue1 = 0;
    int mValue2 = 0;
    int mCachedRotation = 0;
    int mCachedWidth = 0;
    int mCachedHeight = 0;
    double mCachedZoom = 1.0;
    int mKind = 0;
    bool mFlag = false;
    bool mCurrent = false;
    QString mLink;
    QString mText2;
    QString mText3;
    QString mText4;
    int mBuildCount = 0;
    // The path flattened at the zoom it was last drawn at, in zoomed units from the page origin.
    QPainterPath mDrawPath;
    double mDrawZoom = 0.0;
    int mDrawRotation = -1;
    int mDrawBuildCount = 0;
};
