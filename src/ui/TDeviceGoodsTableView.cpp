/*
 * Shows one page of goods as table rows and keeps three records of the selection in step: the
 * table's selection model, the check boxes in column 0 and the base class's list of path and id
 * pairs. A change in the selection model runs through OnSelectionChanged(), which sets the check
 * boxes and the items' flags and then updates the list. A changed check box goes the other way,
 * through OnCellChanged() into the selection model. Signal blockers and comparisons with the
 * present state end each round.
 */
#include "ui/TDeviceGoodsTableView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Must match the number of header labels and the cells that FillRow() writes.
constexpr int kColumns = 6;
constexpr int kRowHeight = 30;
// The fixed columns' widths; a column grows past its width to fit its header and its texts in the
// font actually used.
constexpr int kMinimumWidths[kColumns] = {0, 80, 0, 60, 85, 135};
constexpr int kCellPadding = 12;
} // namespace

TDeviceGoodsTableView::TDeviceGoodsTableView(QWidget* parent) : TDeviceGoodsView(parent)
{
    MainLayout()->setContentsMargins(30, 20, 30, 0);
    auto* layout = new QVBoxLayout(ContentWidget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_table = new QTableWidget(ContentWidget());
    m_table->setObjectName(QStringLiteral("DeviceGoodsTableView"));
    layout->addWidget(m_table);
    SetupTable();
    // The selection model is an object of its own, so a QSignalBlocker on m_table does not silence
    // this connection, whereas it does silence cellChanged.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TDeviceGoodsTableView::OnSelectionChanged);
    connect(m_table, &QTableWidget::cellChanged, this, &TDeviceGoodsTableView::OnCellChanged);
}

void TDeviceGoodsTableView::SetupTable()
{
    m_table->setColumnCount(kColumns);
    m_table->setHorizontalHeaderLabels({QStringLiteral("     ") + tr("Item name"), tr("File type"), tr("Publisher"),
                                        tr("Edition"), tr("Size"), tr("Order time")});
    QHeaderView* header = m_table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    for (int column = 0; column < kColumns; ++column) {
        // Width 0 marks a stretching column: the name and the publisher share the space that the
        // fixed columns leave.
        if (kMinimumWidths[column] == 0)
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        else
            header->setSectionResizeMode(column, QHeaderView::Fixed);
    }
    FitColumns();
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->setShowGrid(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click toggles its row and leaves the others selected, which suits one check box per row.
    m_table->setSelectionMode(QAbstractItemView::MultiSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Counts whole rows, as there is no scroll bar to reach a cut one. With a height of 500 and a
// header of 30, (500 - 30 - 5) / 30 gives 15 rows.
int TDeviceGoodsTableView::PageCapacity()
{
    return (m_table->height() - m_table->horizontalHeader()->height() - 5) / kRowHeight;
}

void TDeviceGoodsTableView::ShowItems(const QList<TGoodsItemInfo>& items)
{
    // Filling is no change of the user's: the check boxes follow the selection list below.
    const QSignalBlocker blocker(m_table);
    // Rows are reused: the surplus is cut at the end and missing ones are added, so the table has
    // exactly one row per item before filling starts.
    while (m_table->rowCount() > items.size())
        m_table->removeRow(m_table->rowCount() - 1);
    while (m_table->rowCount() < items.size()) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        // FillRow() uses item() without a null check, so each new row needs all its cells at once.
        for (int column = 0; column < kColumns; ++column)
            m_table->setItem(row, column, new QTableWidgetItem);
        // An item shows a check box once a check state has been set, even if that state is
        // unchecked.
        m_table->item(row, 0)->setCheckState(Qt::Unchecked);
        m_table->setRowHidden(row, true);
    }
    for (int row = 0; row < items.size(); ++row) {
        // A row that stays selected from the last page gets no selection change: mark it here.
        const bool selected = IsGoodsSelected(PairOf(items.at(row)));
        // Items() can be shorter than the list passed in, so the flag is written just where an
        // entry exists.
        if (row < Items().size())
            Items()[row].selected = selected;
        FillRow(row, items.at(row), selected);
    }
    // Runs after filling, because the widths depend on the new texts.
    FitColumns();
    OnSelectGoods(Selection());
}

// Starts from the minimum width each time, so a column widened by one page can shrink on the next.
// With a minimum of 60, a widest text of 70 pixels gives 82, while one of 40 gives 52 and the
// column stays at 60. During setup there are no rows yet and the headers alone count.
void TDeviceGoodsTableView::FitColumns()
{
    QHeaderView* header = m_table->horizontalHeader();
    for (int column = 0; column < kColumns; ++column) {
        if (kMinimumWidths[column] == 0)
            continue;
        const QTableWidgetItem* title = m_table->horizontalHeaderItem(column);
        int width = kMinimumWidths[column];
        if (title)
            width = qMax(width, header->fontMetrics().horizontalAdvance(title->text()) + kCellPadding);
        const QFontMetrics metrics(m_table->font());
        for (int row = 0; row < m_table->rowCount(); ++row) {
            const QTableWidgetItem* cell = m_table->item(row, column);
            if (cell && !m_table->isRowHidden(row))
                width = qMax(width, metrics.horizontalAdvance(cell->text()) + kCellPadding);
        }
        m_table->setColumnWidth(column, width);
    }
}

// The caller must block the table's signals, since each text and check state set here would
// otherwise emit cellChanged.
void TDeviceGoodsTableView::FillRow(int row, const TGoodsItemInfo& item, bool selected)
{
    m_table->item(row, 0)->setText(item.name);
    m_table->item(row, 0)->setCheckState(selected ? Qt::Checked : Qt::Unchecked);
    m_table->item(row, 1)->setText(item.zavType == 1 ? QStringLiteral("ZAV") : QStringLiteral("ZOZU"));
    m_table->item(row, 2)->setText(item.shopName);
    m_table->item(row, 3)->setText(item.versionText);
    m_table->item(row, 4)->setText(item.sizeText);
    m_table->item(row, 5)->setText(item.timeText);
    m_table->setRowHidden(row, false);
}

// Selects or deselects outright instead of toggling, and leaves other rows alone. Repeating a
// state the row already has causes no selectionChanged, which is what stops the loop between check
// boxes and selection.
void TDeviceGoodsTableView::SelectRow(int row, bool selected)
{
    const QItemSelection range(m_table->model()->index(row, 0), m_table->model()->index(row, kColumns - 1));
    m_table->selectionModel()->select(range, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

// The list is taken by value for a reason: SelectRow() can lead through OnSelectionChanged() to
// changes in SelectionList() while this loop is still reading its own copy.
void TDeviceGoodsTableView::OnSelectGoods(TGoodsPairList lstSelectedPathGoodsId)
{
    SelectionList() = lstSelectedPathGoodsId;
    for (int row = 0; row < m_table->rowCount() && row < PageItems().size(); ++row)
        SelectRow(row, lstSelectedPathGoodsId.contains(PairOf(PageItems().at(row))));
}

void TDeviceGoodsTableView::SelectAll()
{
    if (isHidden())
        return;
    m_table->selectAll();
    // selectionChanged reports just the rows whose state changed, so this loop makes sure that
    // items selected before are recorded too.
    for (TGoodsItemInfo& item : Items()) {
        item.selected = true;
        SetGoodsSelected(PairOf(item), true);
    }
}

void TDeviceGoodsTableView::UnselectAll()
{
    if (isHidden())
        return;
    m_table->clearSelection();
    for (TGoodsItemInfo& item : Items()) {
        item.selected = false;
        SetGoodsSelected(PairOf(item), false);
    }
}

// Copies a selection change into the item flags and check boxes and collects the pairs concerned.
// Rows without an entry in Items() are skipped, such as surplus rows being removed for a shorter
// page.
void TDeviceGoodsTableView::MarkRows(const QItemSelection& ranges, bool checked, TGoodsPairList* pairs)
{
    QList<TGoodsItemInfo>& items = Items();
    for (const QItemSelectionRange& range : ranges) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (row < 0 || row >= items.size())
                continue;
            items[row].selected = checked;
            if (QTableWidgetItem* cell = m_table->item(row, 0)) {
                // Without the blocker each check mark would come back through OnCellChanged(). The
                // table still repaints, because its model's signals are not blocked.
                const QSignalBlocker blocker(m_table);
                cell->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            }
            // A row can occur in more than one range, so its pair is added once.
            if (!pairs->contains(PairOf(items.at(row))))
                pairs->append(PairOf(items.at(row)));
        }
    }
}

void TDeviceGoodsTableView::OnSelectionChanged(QItemSelection selected, QItemSelection deselected)
{
    TGoodsPairList picked;
    TGoodsPairList dropped;
    MarkRows(selected, true, &picked);
    MarkRows(deselected, false, &dropped);
    // Counted after MarkRows() has updated the flags. On a page of 12 items, 12 set flags report
    // true and 11 report false.
    int checked = 0;
    for (const TGoodsItemInfo& item : PageItems())
        checked += item.selected ? 1 : 0;
    // Only the shown view speaks for the page's select-all box.
    if (!isHidden())
        emit SelectAllChanged(checked == PageItems().size());
    OnModelSelectionChanged(picked, dropped);
}

// Applies both lists before the single SelectionChanged, so listeners see the finished selection
// and no state in between.
void TDeviceGoodsTableView::OnModelSelectionChanged(TGoodsPairList lstSelected, TGoodsPairList lstDeselected)
{
    for (const TGoodsPair& pair : qAsConst(lstSelected))
        SetGoodsSelected(pair, true);
    for (const TGoodsPair& pair : qAsConst(lstDeselected))
        SetGoodsSelected(pair, false);
    emit SelectionChanged(Selection());
}

// Runs for a change in any column, but the check box in column 0 decides. A tick selects the row,
// and the resulting selectionChanged brings flags and list up to date.
void TDeviceGoodsTableView::OnCellChanged(int row, int column)
{
    Q_UNUSED(column)
    QTableWidgetItem* first = m_table->item(row, 0);
    // While a row is being built its first cell may not exist yet.
    if (!first)
        return;
    const bool checked = first->checkState() != Qt::Unchecked;
    // A change that matches the selection already changes nothing.
    if (m_table->selectionModel()->isRowSelected(row, QModelIndex()) != checked)
        SelectRow(row, checked);
}
