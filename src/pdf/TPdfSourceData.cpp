/*
 * Holds a marked region of a page as Bezier outlines, orders and hit-tests it, paints it and
 * converts it to and from XML. The points stay in unrotated page coordinates, with y growing
 * upward. BuildPath turns them into mPath for the cached rotation, and Paint derives mDrawPath
 * from that for the current zoom, so a plain repaint recomputes neither. Code that changes the
 * points has to run BuildPath before the new outline can show.
 */
#include "pdf/TPdfSourceData.h"

#include "pdf/TPdfPageLayout.h"

#include <QPainter>
#include <QPen>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace {

// The fills are translucent, so the page stays readable beneath them; the two line colours are
// opaque.
const QColor kCurrentFill(255, 204, 130, 120);
const QColor kAreaFill(114, 224, 140, 127);
const QColor kSelectionFill(176, 207, 226, 127);
const QColor kHitFill(255, 255, 0, 150);
const QColor kCurrentLine(240, 98, 98, 255);
const QColor kFrameLine(122, 167, 191, 255);

// Higher on the page first, then further left.
int ComparePoints(QPoint a, QPoint b)
{
    // Page y grows upward: (10, 700) comes before (10, 650), and also before (40, 700).
    if (a.y() != b.y())
        return a.y() > b.y() ? -1 : 1;
    if (a.x() != b.x())
        return a.x() < b.x() ? -1 : 1;
    return 0;
}

} // namespace

bool TPdfSourceData::operator==(const TPdfSourceData& other) const
{
    // The kind, suffix, fill rule and current state do not count, so two records that differ only
    // in these are equal.
    return mPage == other.mPage && mPointLists == other.mPointLists && mSelectedText == other.mSelectedText;
}

bool TPdfSourceData::operator<(const TPdfSourceData& other) const
{
    if (mPage != other.mPage)
        return mPage < other.mPage;
    // Records without points sort after those with points, and equal among themselves.
    const bool mine = !mPointLists.isEmpty() && !mPointLists.first().isEmpty();
    const bool theirs = !other.mPointLists.isEmpty() && !other.mPointLists.first().isEmpty();
    if (!mine || !theirs)
        return mine && !theirs;
    const int first = ComparePoints(mPointLists.first().first(), other.mPointLists.first().first());
    if (first != 0)
        return first < 0;
    // Two records that start at the same point are ordered by where their last outlines end.
    if (mPointLists.last().isEmpty() || other.mPointLists.last().isEmpty())
        return false;
    return ComparePoints(mPointLists.last().last(), other.mPointLists.last().last()) < 0;
}

void TPdfSourceData::AddPath(const QList<QPoint>& points)
{
    // The path added last becomes the first, the one operator< looks at first. The outline is not
    // rebuilt here.
    mPointLists.prepend(points);
}

void TPdfSourceData::SetRects(const QList<QRect>& rects)
{
    mPointLists.clear();
    for (const QRect& r : rects) {
        // Left plus width is used because QRect::right() is one less: for left 10 and width 5 it
        // gives 14, while the edge lies at 15.
        const QPoint tl(r.left(), r.top()), tr(r.left() + r.width(), r.top());
        const QPoint br(r.left() + r.width(), r.top() + r.height()), bl(r.left(), r.top() + r.height());
        // Each corner is repeated three times, as incoming control point, outgoing control point
        // and anchor. With the controls on the anchors, the curves BuildPath makes are straight
        // edges.
        mPointLists.append({tl, tl, tl, tr, tr, tr, br, br, br, bl, bl, bl});
    }
    BuildPath();
}

void TPdfSourceData::Clear()
{
    mSelectedText.clear();
    mPointLists.clear();
}

QPoint TPdfSourceData::RotatePoint(QPoint p) const
{
    // Dividing by the zoom gives the page size at zoom 1. A page cached as 1200 x 1600 at zoom 2
    // counts as 600 x 800, so (100, 50) becomes (50, 700) for rotation 1, (500, 750) for 2 and
    // (550, 100) for 3.
    const double w = mCachedWidth / mCachedZoom;
    const double h = mCachedHeight / mCachedZoom;
    switch (mCachedRotation) {
    case 1:
        return QPoint(p.y(), int(h - p.x()));
    case 2:
        return QPoint(int(w - p.x()), int(h - p.y()));
    case 3:
        return QPoint(int(w - p.y()), p.x());
    default:
        return p;
    }
}

void TPdfSourceData::BuildPath()
{
    ++mBuildCount;
    mPath = QPainterPath();
    // The drawn copy follows the new outline at the next paint.
    mDrawZoom = 0.0;
    for (const QList<QPoint>& list : qAsConst(mPointLists)) {
        // A list must consist of whole triples and hold at least two of them; others are skipped
        // without an error.
        if (list.size() % 3 != 0 || list.size() < 6)
            continue;
        QPainterPath sub(RotatePoint(list[2]));
        // Anchors sit at 2, 5, 8 and so on. For k = 5 the curve leaves anchor 2 with control 1,
        // arrives with control 3 and ends at anchor 5.
        for (int k = 5; k < list.size(); k += 3)
            sub.cubicTo(RotatePoint(list[k - 4]), RotatePoint(list[k - 2]), RotatePoint(list[k]));
        // Closed, so the outline of the current area has its last edge too.
        sub.closeSubpath();
        mPath.addPath(sub);
    }
    // With the odd-even rule, a region covered by two outlines becomes a hole; with the winding
    // rule, outlines running the same way fill it.
    mPath.setFillRule(mFillRule == 1 ? Qt::WindingFill : Qt::OddEvenFill);
}

void TPdfSourceData::Paint(QPainter* painter, const TPdfPageLayout* layout)
{
    if (!painter || !layout || mPointLists.isEmpty())
        return;
    // Size and zoom are cached together with the rotation, so their quotient stays right when only
    // the zoom changes and no rebuild is needed.
    if (mCachedRotation != layout->Rotation()) {
        mCachedRotation = layout->Rotation();
        mCachedWidth = int(layout->PageWidth(mPage));
        mCachedHeight = int(layout->PageHeight(mPage));
        mCachedZoom = layout->ZoomFactor();
        BuildPath();
    }
    if (mPath.isEmpty())
        return;
    const double zoom = layout->ZoomFactor();
    if (mDrawZoom != zoom || mDrawRotation != mCachedRotation) {
        // Curves are flattened once for the zoom; a repaint only moves the polygons to the page.
        mDrawPath = QPainterPath();
        // The negative factor turns upward page y into downward screen y: at zoom 2 the point
        // (100, 50) becomes (200, -100), which is 100 pixels above the page's bottom edge.
        for (const QPolygonF& polygon : mPath.toSubpathPolygons(QTransform::fromScale(zoom, -zoom)))
            mDrawPath.addPolygon(polygon);
        mDrawPath.setFillRule(mPath.fillRule());
        mDrawZoom = zoom;
        mDrawRotation = mCachedRotation;
        ++mDrawBuildCount;
    }
    painter->save();
    QTransform transform;
    transform.translate(int(layout->PageLeft(mPage)), int(layout->PageBottom(mPage)));
    // Replaces the painter's transform instead of adding to it, hence the save and restore around
    // it.
    painter->setTransform(transform);
    PaintShapes(painter, mDrawPath);
    painter->restore();
}

void TPdfSourceData::PaintShapes(QPainter* painter, const QPainterPath& path) const
{
    if (mKind == KindSelection || mKind == KindSearchHit) {
        painter->fillPath(path, mKind == KindSelection ? kSelectionFill : kHitFill);
        return;
    }
    if (mKind == KindArea || mKind == KindHotArea)
        painter->fillPath(path, mCurrent ? kCurrentFill : kAreaFill);
    // From here on only outlines are drawn: solid for the current record, dashed for a frame that
    // is not current.
    if (!mCurrent && mKind != KindFrame)
        return;
    QPen pen(mCurrent ? kCurrentLine : kFrameLine, 1.0, mCurrent ? Qt::SolidLine : Qt::DashLine, Qt::SquareCap,
             Qt::BevelJoin);
    painter->strokePath(path, pen);
}

bool TPdfSourceData::Contains(QPoint point) const
{
    // The point must be in page units at zoom 1, turned by the rotation mPath was last built for.
    return mPath.contains(QPointF(point));
}

bool TPdfSourceData::IsVisibleIn(QRect view, const TPdfPageLayout* layout) const
{
    if (!layout)
        return false;
    for (const QList<QPoint>& list : mPointLists) {
        for (const QPoint& p : list) {
            // The answer rests on the stored points, control points included, and not on the
            // filled shape between them.
            if (view.contains(layout->PageToView(mPage, QPointF(RotatePoint(p))).toPoint()))
                return true;
        }
    }
    return false;
}

QPointF TPdfSourceData::TopLeft() const
{
    bool any = false;
    double x = 0, y = 0;
    for (const QList<QPoint>& list : mPointLists) {
        for (const QPoint& p : list) {
            // The two extremes are taken separately, so the result need not be one of the points:
            // (50, 700) and (10, 600) give (10, 700). It is not rotated, and without points it is
            // (0, 0).
            x = any ? std::min(x, double(p.x())) : p.x();
            y = any ? std::max(y, double(p.y())) : p.y();
            any = true;
        }
    }
    return QPointF(x, y);
}

QPoint TPdfSourceData::BottomRight() const
{
    bool any = false;
    QPoint best;
    for (const QList<QPoint>& list : mPointLists) {
        for (const QPoint& p : list) {
            // Picks a real point, the lowest and, among equals, the rightmost: of (10, 600), (80,
            // 600) and (90, 700) it is (80, 600). Unlike TopLeft, the result is rotated.
            if (!any || p.y() < best.y() || (p.y() == best.y() && p.x() > best.x()))
                best = p;
            any = true;
        }
    }
    return RotatePoint(best);
}

bool TPdfSourceData::FromXml(const QString& xml)
{
    // Only the points are reset; the suffix, page and fill rule keep their old values when the XML
    // lacks them.
    mPointLists.clear();
    bool read = false;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        if (name.contains(QLatin1String("Suffix"))) {
            mSuffix = reader.readElementText();
        } else if (name == QLatin1String("PageNo")) {
            mPage = reader.readElementText().toInt();
        } else if (name == QLatin1String("FillRule")) {
            mFillRule = reader.readElementText().toInt();
        } else if (name == QLatin1String("Points")) {
            const QStringList parts = reader.readElementText().split(QLatin1Char(','), Qt::SkipEmptyParts);
            QList<QPoint> points;
            // Works in pairs, so a lone last part is dropped. ToXml ends a triple with a comma and
            // a line break: "1,2,3,4,5,6," plus the break splits into seven parts, and the seventh
            // is ignored. Trimming removes such a break before a number.
            for (int i = 0; i + 1 < parts.size(); i += 2)
                points.append(QPoint(parts[i].trimmed().toInt(), parts[i + 1].trimmed().toInt()));
            mPointLists.append(points);
            read = true;
        }
    }
    BuildPath();
    // True once a Points element was met, even an empty one or one followed by broken XML.
    return read;
}

QString TPdfSourceData::ToXml() const
{
    QString out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("HotArea"));
    writer.writeTextElement(QStringLiteral("Suffix"), mSuffix);
    writer.writeTextElement(QStringLiteral("PageNo"), QString::number(mPage));
    writer.writeTextElement(QStringLiteral("FillRule"), QString::number(mFillRule));
    writer.writeStartElement(QStringLiteral("Paths"));
    for (const QList<QPoint>& list : mPointLists) {
        writer.writeStartElement(QStringLiteral("Path"));
        writer.writeStartElement(QStringLiteral("Points"));
        // For the reader of the file only: FromXml counts the points itself and ignores this
        // attribute.
        writer.writeAttribute(QStringLiteral("size"), QString::number(list.size()));
        QString text;
        for (int i = 0; i < list.size(); ++i) {
            text += QString::number(list[i].x()) + QLatin1Char(',') + QString::number(list[i].y()) + QLatin1Char(',');
            if (i % 3 == 2)
                text += QLatin1Char('\n');
        }
        writer.writeCharacters(text);
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return out;
}
