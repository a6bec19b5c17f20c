/*
 * Shows the goods awaiting download in the paged table and hands the chosen ones to the download
 * manager. A refresh counts first, which queries the goods into m_goods, and then fills the page
 * from that list, noting each row's goods id in m_rowGoods. The add buttons look their goods up in
 * that map and refresh the table afterwards, as does the library's update signal. Separately,
 * showing the widget may make the library fetch the records again, at limited intervals.
 */
#include "ui/TReadyDownWidget.h"

#include "library/TLibraryManagerNew.h"
#include "library/TZavDownloadManager.h"
#include "platform/TClock.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {
platform::TClock* g_clock = nullptr;
// Process-wide: only the first show of the run asks for the records unconditionally.
bool g_firstShow = true;
} // namespace

TReadyDownWidget::TReadyDownWidget(QWidget* parent)
    : TPagedTableWidget({QString(), QString(), tr("Order Time"), tr("State"), tr("Item Name"), tr("File type")}, parent)
{
    setObjectName(QStringLiteral("TReadyDownWidget"));
    auto* addAll = new QPushButton(tr("Add All"), ToolBar());
    addAll->setObjectName(QStringLiteral("btnAddAll"));
    addAll->setCursor(Qt::PointingHandCursor);
    ToolBarLayout()->addWidget(addAll);
    ToolBarLayout()->addStretch();
    connect(addAll, &QPushButton::clicked, this, &TReadyDownWidget::OnAddAll);
    SetStretchColumn(4);
    // Called here because the base constructor cannot reach this override.
    SetColumns();
    connect(TLibraryManagerNew::Instance(), &TLibraryManagerNew::SigUpdated, this, &TReadyDownWidget::OnUpdate);
}

void TReadyDownWidget::SetClockForTests(platform::TClock* clock)
{
    g_clock = clock;
}

void TReadyDownWidget::ResetFirstShowForTests()
{
    g_firstShow = true;
}

std::chrono::milliseconds TReadyDownWidget::Now() const
{
    return (g_clock ? *g_clock : platform::SystemClock()).Now();
}

void TReadyDownWidget::SetColumns()
{
    // The -1 is in the place of column 4, which the constructor stretches.
    SetColumnWidths({40, 50, 200, 150, -1, 80});
}

void TReadyDownWidget::AppendRow(int row)
{
    auto* cell = new QWidget(Table());
    auto* box = new QHBoxLayout(cell);
    box->setContentsMargins(0, 0, 10, 0);
    box->setAlignment(Qt::AlignCenter);
    auto* add = new QPushButton(cell);
    add->setObjectName(QStringLiteral("TAddDowloadButton"));
    add->setCursor(Qt::PointingHandCursor);
    // The button keeps its row, not a goods id: rows are reused when the page changes, so the id
    // is looked up at the click.
    add->setProperty("row", row);
    box->addWidget(add);
    connect(add, &QPushButton::clicked, this, &TReadyDownWidget::OnAddClicked);
    Table()->setCellWidget(row, 1, cell);
    // Empty items are created now because FillPage calls setText on them without testing for null.
    Table()->setItem(row, 2, new QTableWidgetItem);
    Table()->setItem(row, 3, new QTableWidgetItem(tr("Awaiting download")));
    Table()->setItem(row, 4, new QTableWidgetItem);
    Table()->setItem(row, 5, new QTableWidgetItem);
}

int TReadyDownWidget::CountEntries()
{
    // Lets the fill that follows use this result instead of querying a second time.
    m_goodsFresh = true;
    return TLibraryManagerNew::Instance()->QueryAwaitingGoods(m_goods);
}

void TReadyDownWidget::FillPage(int start)
{
    // A fill without a count just before it queries for itself; the flag is then cleared, so a
    // counted list serves one fill.
    if (!m_goodsFresh)
        TLibraryManagerNew::Instance()->QueryAwaitingGoods(m_goods);
    m_goodsFresh = false;
    const QList<TCloudGoodsInfo>& goods = m_goods;
    QTableWidget* table = Table();
    for (int row = 0; row < table->rowCount(); ++row) {
        const int index = start + row;
        // With 22 goods and start 20, rows 0 and 1 are shown, while row 2 would be index 22 and is
        // hidden. A hidden row keeps its old id in m_rowGoods.
        if (index >= goods.size()) {
            table->setRowHidden(row, true);
            continue;
        }
        const TCloudGoodsInfo& entry = goods.at(index);
        m_rowGoods.insert(row, entry.goodsId);
        table->item(row, 2)->setText(entry.recordTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        table->item(row, 4)->setText(entry.goodsInfo.name);
        table->item(row, 5)->setText(FileTypeText(entry.goodsInfo.zavType));
        table->setRowHidden(row, false);
    }
}

void TReadyDownWidget::Add(const QString& goodsId)
{
    // A refused goods (already downloading, no ready pen) is logged by the manager and stays listed.
    TZavDownloadManager::Instance()->AddTask(goodsId, true);
}

void TReadyDownWidget::OnAddAll()
{
    // Adds the goods of the page on show, not of the whole list. Hidden rows must be skipped
    // because their ids may be left from an earlier fill. The refresh waits until the loop is
    // done, as it gives the rows new goods.
    for (int row = 0; row < Table()->rowCount(); ++row) {
        const QString goodsId = m_rowGoods.value(row);
        if (!Table()->isRowHidden(row) && !goodsId.isEmpty())
            Add(goodsId);
    }
    OnUpdate();
}

void TReadyDownWidget::OnAddClicked()
{
    // Without a sender the row is -1, which is not in the map, so the id is empty and nothing is
    // added.
    const QString goodsId = m_rowGoods.value(sender() ? sender()->property("row").toInt() : -1);
    if (goodsId.isEmpty())
        return;
    Add(goodsId);
    OnUpdate();
}

void TReadyDownWidget::OnAddDownload(QString goodsId, bool update)
{
    if (goodsId.isEmpty())
        return;
    Add(goodsId);
    // With update false a caller can add several goods and refresh once at the end.
    if (update)
        OnUpdate();
}

void TReadyDownWidget::showEvent(QShowEvent* event)
{
    TPagedTableWidget::showEvent(event);
    TLibraryManagerNew* library = TLibraryManagerNew::Instance();
    if (g_firstShow) {
        m_refreshStarted = true;
        // The timer starts with the request, so a show soon afterwards does not ask again.
        m_refreshStart = Now();
        library->RefreshCloudGoods();
        g_firstShow = false;
        return;
    }
    // A list made after the run's first show starts its own timer at its first show.
    if (!m_refreshStarted) {
        m_refreshStarted = true;
        m_refreshStart = Now();
        return;
    }
    // The comparison is strict: 10000 ms is too early, 10001 ms is enough. Shows in between do not
    // restart the timer, so after a start at 0 s, shows at 4 s and 9 s do nothing and one at 11 s
    // refreshes.
    if (Now() - m_refreshStart > kRefreshAfter) {
        library->RefreshCloudGoods();
        m_refreshStart = Now();
    }
}
