/*
 * Sorts candidate files in two passes over one array: the first by version and type, the second by
 * the one version or path that is asked for. The second works on the first one's result, so their
 * order matters.
 */
#include "player/TCandidateOrder.h"

#include <QFileInfo>

#include <vector>

namespace TCandidateOrder {

namespace {
int VersionOf(const TZavFileInfo& info)
{
    return info.localPart.contentVersion.toInt();
}
} // namespace

void Order(QList<TZavFileInfo>& list, const QString& defaultPath, int version, const QString& currentVersion,
           int currentType)
{
    if (list.isEmpty())
        return;
    bool numeric = false;
    int pivot = currentVersion.toInt(&numeric);
    if (!numeric || pivot < 1 || pivot > 35)
        pivot = 1;
    const int preferredType = currentType == 1 ? 1 : 2;
    // Quicksort needs contiguous elements behind plain pointers, hence the copy and the copy back.
    std::vector<TZavFileInfo> items(list.begin(), list.end());
    TZavFileInfo* begin = items.data();
    TZavFileInfo* end = begin + items.size();
    Quicksort(begin, end, [pivot, preferredType](const TZavFileInfo& x, const TZavFileInfo& y) {
        const int vx = VersionOf(x);
        const int vy = VersionOf(y);
        // Two files of equal version and preferred type each count as less than the other.
        if (vx == vy)
            return x.localPart.fileType == preferredType;
        if (vx >= pivot && vy < pivot)
            return true;
        if (vx < pivot && vy >= pivot)
            return false;
        // With a pivot of 10, the versions 3, 12 and 10 come out as 10, 12, 3.
        return vx < vy;
    });
    if (version != 0) {
        Quicksort(begin, end,
                  [version](const TZavFileInfo& x, const TZavFileInfo&) { return VersionOf(x) == version; });
    } else {
        // Both sides are made absolute, so a relative and an absolute spelling of one path match.
        const QString wanted = defaultPath.isEmpty() ? QString() : QFileInfo(defaultPath).absoluteFilePath();
        Quicksort(begin, end, [&wanted](const TZavFileInfo& x, const TZavFileInfo&) {
            return !wanted.isEmpty() && QFileInfo(x.localPart.filePath).absoluteFilePath() == wanted;
        });
    }
    list = QList<TZavFileInfo>(items.begin(), items.end());
}

} // namespace TCandidateOrder
