/*
 * Turns the hot areas parsed by libpdflinks into page records with closed-over page coordinates.
 * Load reads the list through a TPdfLinkDataReader, hands it to SetHotAreas and then frees the
 * items. SetHotAreas converts each area whose page exists and whose point count stays within the
 * bounds, and appends it to the list.
 */
#include "pdf/TPdfHotAreaModel.h"

#include "pdf/TPdfLinkDataReader.h"
#include "pdf/TPdfPageLayout.h"

#include <QDebug>
#include <QHash>
#include <QUuid>

TPdfHotAreaModel::TPdfHotAreaModel(TPdfPageLayout* layout) : mLayout(layout) {}

TPdfHotAreaModel::~TPdfHotAreaModel() = default;

QPoint TPdfHotAreaModel::PagePoint(double pageHeight, int x, int y)
{
    // Flips the vertical axis: on a page 792 high, y = 100 becomes 692.
    return QPoint(x, static_cast<int>(pageHeight - y));
}

namespace {

qint64 StoredPoints(const ZavHotArea& area)
{
    // Summed in 64 bits so that large counts from the file cannot overflow; negative ones count as
    // zero.
    qint64 points = 0;
    for (int p = 0; p < area.pathCount && area.paths; ++p) {
        if (area.paths[p].points)
            points += qMax(0, area.paths[p].pointCount);
    }
    return points;
}

} // namespace

bool TPdfHotAreaModel::SetHotAreas(ZavHotList& list)
{
    if (list.count <= 0 || !list.items)
        return false;
    QHash<int, qint64> pagePoints;
    int dropped = 0;
    for (int i = 0; i < list.count; ++i) {
        const ZavHotArea& area = list.items[i];
        // Stored page numbers start at 1, records at 0.
        const int page = static_cast<int>(area.pageNo) - 1;
        if (!mLayout || page < 0 || page >= mLayout->PageCount())
            continue;
        const qint64 points = StoredPoints(area);
        // An area left out does not use up its page's allowance: at 4000 points an area of 200 is
        // dropped, yet a later one of 50 still fits.
        if (points > kMaxPointsPerArea || pagePoints.value(page) + points > kMaxPointsPerPage) {
            ++dropped;
            continue;
        }
        pagePoints[page] += points;
        // The page's height in points, whatever the zoom: records hold page units.
        const double height = mLayout->PageRect(page).height();
        TPdfSourceData data;
        data.SetSuffix(QString::number(area.suffix));
        data.SetPage(page);
        data.SetFillRule(area.fillRule);
        data.SetKind(TPdfSourceData::KindHotArea);
        data.SetId(QUuid::createUuid().toString());
        for (int p = 0; p < area.pathCount && area.paths; ++p) {
            const ZavHotPath& path = area.paths[p];
            QList<QPoint> points;
            for (int k = 0; k < path.pointCount && path.points; ++k) {
                const ZavHotPoint& pt = path.points[k];
                // Each stored point yields three entries, the two direction points and then the
                // anchor; the XML loader keeps the same order.
                points << PagePoint(height, pt.leftDirPointX, pt.leftDirPointY)
                       << PagePoint(height, pt.rightDirPointX, pt.rightDirPointY)
                       << PagePoint(height, pt.anchorPointX, pt.anchorPointY);
            }
            if (!points.isEmpty())
                data.AddPath(points);
        }
        data.BuildPath();
        mList.append(data);
    }
    if (dropped > 0)
        qWarning() << "TPdfHotAreaModel: left out" << dropped << "hot areas with too many points";
    return true;
}

bool TPdfHotAreaModel::Load(const QString& path, TAbstractFile* file)
{
    TPdfLinkDataReader reader;
    if (!reader.Open(path, file))
        return false;
    ZavHotList list{};
    reader.GetHotList(list);
    reader.Close();
    const bool filled = SetHotAreas(list);
    // The parsed items are ours once the reader is closed.
    ZavFreeHotList(&list);
    return filled;
}
