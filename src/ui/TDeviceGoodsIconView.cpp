/*
 * Lays out one page of goods as a grid of reusable cells. PageCapacity() must run first: it
 * measures the grid, grows the pool and places the cells, and ShowItems() then fills them row by
 * row and hides the rest. The selection list of the base class is the lasting record, keyed by
 * file path and goods id, while the cells merely display it. Clicks on a cell come back through
 * its signals and update that list.
 */
#include "ui/TDeviceGoodsIconView.h"

#include "app/TCommonApp.h"
#include "ui/TDeviceGoodsIconWidget.h"
#include "widgets/TPageSelectWidget.h"

#include <QDebug>
#include <QElapsedTimer>

namespace {
// Must equal kCellSize in TDeviceGoodsIconWidget.cpp, or the cells overlap or leave wrong gaps.
constexpr int kCellWidth = 180;
constexpr int kCellHeight = 250;
constexpr int kLeftMargin = 25;
constexpr int kTopMargin = 15;

TGridLayoutResult Measure(int length, int item, int minGap, const char* axis)
{
    TGridLayoutRequest request;
    // A negative length would turn into a huge unsigned number, so it is raised to 0 first.
    request.length = static_cast<unsigned>(qMax(0, length));
    request.itemSize = static_cast<unsigned>(item);
    request.minSpacing = static_cast<unsigned>(minGap);
    request.mode = 5;
    TGridLayoutResult result;
    CalcGridLayout(request, result);
    qDebug() << "TDeviceGoodsIconView::PageCapacity" << axis << length << item << result.offset << result.count
             << result.spacing;
    return result;
}
} // namespace

TDeviceGoodsIconView::TDeviceGoodsIconView(QWidget* parent) : TDeviceGoodsView(parent) {}

// Includes hidden cells and those outside the current grid, which may still hold goods of an
// earlier page; callers test isHidden() before using one.
QList<TDeviceGoodsIconWidget*> TDeviceGoodsIconView::Cells() const
{
    QList<TDeviceGoodsIconWidget*> cells;
    for (const auto& row : m_pool)
        cells += row;
    return cells;
}

int TDeviceGoodsIconView::PageCapacity()
{
    const TGridLayoutResult columns = Measure(ContentWidget()->width(), kCellWidth, 10, "col");
    const TGridLayoutResult rows = Measure(ContentWidget()->height(), kCellHeight, 7, "row");
    m_rows = static_cast<int>(rows.count);
    m_columns = static_cast<int>(columns.count);
    GrowPool();
    for (int i = 0; i < m_rows; ++i) {
        for (int j = 0; j < m_columns; ++j) {
            // Cells are children of the view, not of ContentWidget(), so the margins are added
            // here. With offset 4 and spacing 12, column 2 lies at 25 + 4 + 2 * 192 = 413.
            const int x = kLeftMargin + int(columns.offset) + j * (kCellWidth + int(columns.spacing));
            const int y = kTopMargin + int(rows.offset) + i * (kCellHeight + int(rows.spacing));
            m_pool[i][j]->move(x, y);
        }
    }
    return m_rows * m_columns;
}

// Afterwards each position below m_rows and m_columns has a cell. Nothing is removed, so rows can
// differ in length: a 3 x 4 pool asked for 2 x 5 keeps 4 cells in its third row.
void TDeviceGoodsIconView::GrowPool()
{
    QElapsedTimer clock;
    clock.start();
    while (m_pool.size() < m_rows)
        m_pool.append(QList<TDeviceGoodsIconWidget*>());
    for (int i = 0; i < m_rows; ++i) {
        while (m_pool[i].size() < m_columns)
            m_pool[i].append(NewCell());
    }
    qDebug() << "TDeviceGoodsIconView::PageCapacity"
             << "build item buffer used" << clock.elapsed() << "ms";
}

TDeviceGoodsIconWidget* TDeviceGoodsIconView::NewCell()
{
    auto* cell = new TDeviceGoodsIconWidget(this);
    connect(cell, &TDeviceGoodsIconWidget::SelectChanged, this, &TDeviceGoodsIconView::OnItemSelectChanged);
    connect(cell, &TDeviceGoodsIconWidget::Delete, this, &TDeviceGoodsIconView::OnDeleteItem);
    connect(cell, &TDeviceGoodsIconWidget::DownloadGoods, this, &TDeviceGoodsIconView::OnDownloadGoods);
    // The explicit hide() keeps an unfilled cell from appearing when the view itself is shown.
    cell->hide();
    return cell;
}

void TDeviceGoodsIconView::ShowItems(const QList<TGoodsItemInfo>& items)
{
    // Also refuses any goods before the first PageCapacity(), when the grid is still 0 x 0. The
    // old page then stays as it is, and the page selector has not been disabled yet.
    if (items.size() > m_rows * m_columns) {
        qWarning() << "TDeviceGoodsIconView::ShowItems" << items.size() << ">" << m_rows * m_columns;
        return;
    }
    PageSelector()->setEnabled(false);
    int k = 0;
    for (int i = 0; i < m_pool.size(); ++i) {
        for (int j = 0; j < m_pool[i].size(); ++j) {
            TDeviceGoodsIconWidget* cell = m_pool[i][j];
            // Walks the whole pool, not just the grid, so that cells left over from a larger grid
            // get hidden.
            const bool inGrid = i < m_rows && j < m_columns;
            if (!inGrid || k >= items.size()) {
                cell->hide();
                continue;
            }
            const TGoodsItemInfo& item = items.at(k++);
            cell->SetItem(item);
            cell->show();
            // Comes after SetItem() because Select() logs the item. It emits no SelectChanged, so
            // restoring the marks does not alter the selection list.
            cell->Select(IsGoodsSelected(PairOf(item)));
        }
    }
    PageSelector()->setEnabled(true);
}

void TDeviceGoodsIconView::SelectShown(bool selected)
{
    for (TDeviceGoodsIconWidget* cell : Cells()) {
        // isHidden() tests the cell's own state, so a cell of the page counts even while a parent
        // is not on screen.
        if (cell->isHidden())
            continue;
        cell->Select(selected);
        SetGoodsSelected(cell->GetPathGoodsId(), selected);
    }
    emit SelectionChanged(Selection());
}

void TDeviceGoodsIconView::SelectAll()
{
    if (isHidden())
        return;
    SelectShown(true);
    NotifySelectAllChanged();
}

void TDeviceGoodsIconView::UnselectAll()
{
    if (isHidden())
        return;
    SelectShown(false);
}

// Takes over a selection made elsewhere. SelectionChanged is not emitted, so the list is not sent
// back to its source.
void TDeviceGoodsIconView::OnSelectGoods(TGoodsPairList lstSelectedPathGoodsId)
{
    SelectionList() = lstSelectedPathGoodsId;
    for (TDeviceGoodsIconWidget* cell : Cells()) {
        if (!cell->isHidden())
            cell->Select(lstSelectedPathGoodsId.contains(cell->GetPathGoodsId()));
    }
}

// The cell has already switched its own look before it emits, so just the list and the listeners
// remain to be updated.
void TDeviceGoodsIconView::OnItemSelectChanged(TDeviceGoodsIconWidget* sender, bool selected)
{
    SetGoodsSelected(sender->GetPathGoodsId(), selected);
    emit SelectionChanged(Selection());
    NotifySelectAllChanged();
}

void TDeviceGoodsIconView::OnDeleteItem(TDeviceGoodsIconWidget* sender)
{
    DeleteGoods({sender->GetPathGoodsId()});
}

void TDeviceGoodsIconView::OnDownloadGoods(QString goodsId)
{
    Q_UNUSED(goodsId)
    // The goods now being downloaded leave the cloud list.
    OnDataChanged();
}
