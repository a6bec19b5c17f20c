/*
 * Shows the download manager's tasks page by page in a table and passes start, pause and delete
 * requests back to the manager. Each row has a holder in m_rowItems that keeps the goods id,
 * buttons and progress controls, while state, name and type are plain table items. A changed task
 * count reloads through OnUpdate; a status or progress signal refills just the row whose holder
 * has that goods id. AppendRow has to run for a row before FillRow or ClearRow, which use the
 * items it creates without checking them.
 */
#include "ui/TDownloadingWidget.h"

#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "library/TZavDownloadManager.h"
#include "library/TZavDownloadTask.h"
#include "ui/TDownloadingItemWidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>

namespace {
// Bounds the choices in the box, the check of the stored setting and the values OnMaxActiveChanged
// accepts, so all three move together.
constexpr int kMaxActive = 5;

TZavDownloadManager* Downloads()
{
    return TZavDownloadManager::Instance();
}

QPushButton* ToolButton(QWidget* bar, const QString& text, const char* objectName)
{
    auto* button = new QPushButton(text, bar);
    button->setObjectName(QLatin1String(objectName));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

// The seven headers fix the column numbers used below: 2 is progress, 3 state, 4 name and 5 file
// type, while the untitled 1 and 6 hold the buttons.
TDownloadingWidget::TDownloadingWidget(QWidget* parent)
    : TPagedTableWidget(
        {QString(), QString(), tr("Progress"), tr("State"), tr("Item name"), tr("File type"), QString()}, parent)
{
    setObjectName(QStringLiteral("TDownloadingWdt"));
    BuildToolBar();
    SetStretchColumn(4);
    SetColumns();
    TZavDownloadManager* downloads = Downloads();
    connect(downloads, &TZavDownloadManager::SigDownloadCountChanged, this,
            &TDownloadingWidget::OnDownloadCountChanged);
    connect(downloads, &TZavDownloadManager::SigDownloadStatusChanged, this,
            &TDownloadingWidget::OnDownloadStatusChanged);
    connect(downloads, &TZavDownloadManager::SigDownloadProgressChanged, this,
            &TDownloadingWidget::OnDownloadProgressChanged);
}

void TDownloadingWidget::BuildToolBar()
{
    QHBoxLayout* bar = ToolBarLayout();
    QPushButton* startAll = ToolButton(ToolBar(), tr("Start all"), "btnAllStart");
    QPushButton* pauseAll = ToolButton(ToolBar(), tr("Pause all"), "btnAllPause");
    bar->addWidget(startAll);
    bar->addSpacing(10);
    bar->addWidget(pauseAll);
    bar->addSpacing(10);
    QPushButton* openDir = AddOpenDirControls();
    // The stretch pushes the limit and its label to the right end of the bar.
    bar->addStretch();
    auto* label = new QLabel(tr("Maximum active downloads:"), ToolBar());
    label->setObjectName(QStringLiteral("CommonLabel"));
    label->setFixedHeight(24);
    m_maxActive = new QComboBox(ToolBar());
    m_maxActive->setObjectName(QStringLiteral("CommonComboBox"));
    m_maxActive->setFixedHeight(24);
    m_maxActive->setView(new QListView(m_maxActive));
    for (int n = 1; n <= kMaxActive; ++n)
        m_maxActive->addItem(QString::number(n));
    bar->addWidget(label);
    bar->addWidget(m_maxActive);
    TCommonApp* store = TCommonApp::Instance();
    // A stored limit outside 1 to 5 is replaced by 1 and written back, so the setting and the box
    // agree; a stored 8, for example, becomes 1.
    int active = store->GetConcurrentDownload();
    if (active < 1 || active > kMaxActive) {
        store->SetConcurrentDownload(1);
        active = 1;
    }
    // The entries start at 1 and the indexes at 0, so a limit of 3 selects index 2.
    m_maxActive->setCurrentIndex(active - 1);
    // Connected only now, so the start-up choice stores nothing.
    connect(m_maxActive, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { OnMaxActiveChanged(m_maxActive->itemText(index)); });
    connect(startAll, &QPushButton::clicked, this, &TDownloadingWidget::OnStartAllTasks);
    connect(pauseAll, &QPushButton::clicked, this, &TDownloadingWidget::OnPauseAllTasks);
    connect(openDir, &QPushButton::clicked, this, &TDownloadingWidget::OnOpenLocalDownloadDir);
}

// Statuses 3 to 5 share one text. Those without a case, such as 0 and 2, give an empty string,
// which leaves the state cell blank.
QString TDownloadingWidget::StateText(int status)
{
    switch (status) {
    case 3:
    case 4:
    case 5:
        return tr("Prepare");
    case 6:
        return tr("Waiting");
    case 7:
        return tr("Downloading");
    case 8:
        return tr("Pausing");
    case 9:
        return tr("Paused");
    case 10:
        return tr("Aborting");
    case 11:
        return tr("Aborted");
    case 12:
        return tr("Finished");
    case 13:
        return tr("Failed");
    default:
        return QString();
    }
}

// The -1 stands at column 4, the one the constructor makes the stretch column; the list needs one
// entry per header.
void TDownloadingWidget::SetColumns()
{
    SetColumnWidths({40, 50, 400, 100, -1, 80, 50});
}

// Columns 3 to 5 get text items and 1, 2 and 6 get the holder's cells. The holder is a child of
// this widget and not of the table, so the table does not delete it with the row.
void TDownloadingWidget::AppendRow(int row)
{
    QTableWidget* table = Table();
    for (int column : {3, 4, 5})
        table->setItem(row, column, new QTableWidgetItem);
    auto* holder = new TDownloadingItemWidget(this);
    connect(holder, &TDownloadingItemWidget::SigStart, this, &TDownloadingWidget::OnStart);
    connect(holder, &TDownloadingItemWidget::SigPause, this, &TDownloadingWidget::OnPause);
    connect(holder, &TDownloadingItemWidget::SigDelete, this, &TDownloadingWidget::OnDelete);
    // The keys are row numbers and are not renumbered here, so they stay right only while rows are
    // added and removed at the end.
    m_rowItems.insert(row, holder);
    table->setCellWidget(row, 1, holder->ControlCell());
    table->setCellWidget(row, 2, holder->ProgressCell());
    table->setCellWidget(row, 6, holder->DeleteCell());
}

void TDownloadingWidget::RemovingRow(int row)
{
    // The table deletes the row's cells; without them the holder has nothing left to hold.
    TDownloadingItemWidget* holder = m_rowItems.take(row);
    // Deleted later because the removal may start from the holder's own Delete click, whose signal
    // is then still being delivered.
    if (holder)
        holder->deleteLater();
}

void TDownloadingWidget::showEvent(QShowEvent* event)
{
    // Each showing reloads the list after the base class has handled the event.
    TPagedTableWidget::showEvent(event);
    OnUpdate();
}

int TDownloadingWidget::CountEntries()
{
    return Downloads()->GetTaskCount();
}

// The start argument is the index of the page's first task. With 25 tasks, 10 rows and a start of
// 20, rows 0 to 4 show tasks 20 to 24 and rows 5 to 9 are cleared and hidden.
void TDownloadingWidget::FillPage(int start)
{
    QList<TZavDownloadTask*> tasks;
    Downloads()->GetTasks(&tasks);
    for (int row = 0; row < Table()->rowCount(); ++row) {
        const int index = start + row;
        if (index < tasks.size()) {
            FillRow(row, tasks.at(index));
            Table()->setRowHidden(row, false);
        } else {
            // Hiding alone would leave the old goods id in the holder, and OnUpdateItem could
            // still match it.
            ClearRow(row);
            Table()->setRowHidden(row, true);
        }
    }
}

// Rows are reused for other tasks, so each cell is written on every call, including the ones that
// end up empty.
void TDownloadingWidget::FillRow(int row, const TZavDownloadTask* task)
{
    QTableWidget* table = Table();
    const int status = task->GetStatus();
    // A download restored after a restart reads as paused, with what is already on the pen.
    const bool held = task->IsHeld();
    table->item(row, 3)->setText(StateText(held ? ZavDownloadPaused : status));
    // The empty string removes the error of a failed task that stood in this row before or has
    // been started again.
    table->item(row, 3)->setToolTip(status == ZavDownloadFailed ? task->GetErrorString() : QString());
    const TZavGoodsInfo goods = task->GetGoodsInfo();
    table->item(row, 4)->setText(goods.name);
    table->item(row, 4)->setToolTip(goods.name);
    table->item(row, 5)->setText(FileTypeText(goods.zavType));
    TDownloadingItemWidget* holder = m_rowItems.value(row);
    if (!holder)
        return;
    holder->SetGoodsId(task->GetGoodsId());
    // The buttons follow the task's own status, even where a held task's text reads as paused.
    holder->SetStatus(status);
    // A pausing or paused task shows its own bytes, also in a row that held another task.
    const bool keepsBytes = status == ZavDownloadDownloading || status == ZavDownloadPausing
                            || status == ZavDownloadPaused;
    // A held task takes its figures from the device and the record size instead of the download
    // counters.
    if (held)
        holder->SetProgress(task->GetBytesOnDevice(), task->GetRecordSize());
    else
        holder->SetProgress(keepsBytes ? task->GetBytesDownloaded() : 0, keepsBytes ? task->GetBytesTotal() : 0);
    // Zero empties the label, so a speed does not linger once the download stops.
    holder->SetSpeed(status == ZavDownloadDownloading ? task->GetSpeed() : 0);
}

void TDownloadingWidget::ClearRow(int row)
{
    QTableWidget* table = Table();
    for (int column : {3, 4}) {
        table->item(row, column)->setText(QString());
        table->item(row, column)->setToolTip(QString());
    }
    table->item(row, 5)->setText(QString());
    TDownloadingItemWidget* holder = m_rowItems.value(row);
    if (!holder)
        return;
    holder->SetGoodsId(QString());
    // Status 0 selects Start and Delete, but the row is hidden by FillPage and the empty id keeps
    // their clicks from being passed on.
    holder->SetStatus(0);
    holder->SetProgress(0, 0);
    holder->SetSpeed(0);
}

// A task that is not on the current page has no row with its id, and its update is dropped;
// FillPage reads the task afresh when its page is shown.
void TDownloadingWidget::OnUpdateItem(QString goodsId)
{
    int found = -1;
    for (auto it = m_rowItems.constBegin(); it != m_rowItems.constEnd(); ++it) {
        if (it.value()->GetGoodsId() == goodsId)
            found = it.key();
    }
    TZavDownloadTask* task = nullptr;
    // The manager is asked only for a task that has a row, and the pointer is used only when the
    // lookup succeeds.
    if (found >= 0 && Downloads()->GetTask(goodsId, &task))
        FillRow(found, task);
}

// Works on the visible rows of the current page, not on every task. The row count and holder are
// looked up again on each pass, so the loop follows the table if starting a task changes it.
void TDownloadingWidget::OnStartAllTasks()
{
    for (int row = 0; row < Table()->rowCount(); ++row) {
        if (!Table()->isRowHidden(row) && m_rowItems.value(row))
            Downloads()->StartTask(m_rowItems.value(row)->GetGoodsId());
    }
}

void TDownloadingWidget::OnPauseAllTasks()
{
    for (int row = 0; row < Table()->rowCount(); ++row) {
        if (!Table()->isRowHidden(row) && m_rowItems.value(row))
            Downloads()->PauseTask(m_rowItems.value(row)->GetGoodsId());
    }
}

void TDownloadingWidget::OnOpenLocalDownloadDir()
{
    emit TSignalBridgeManager::Instance()->GoToUrl(DownloadDirLink());
}

void TDownloadingWidget::OnStart(QString goodsId)
{
    Downloads()->StartTask(goodsId);
}

void TDownloadingWidget::OnPause(QString goodsId)
{
    Downloads()->PauseTask(goodsId);
}

void TDownloadingWidget::OnDelete(QString goodsId)
{
    Downloads()->RemoveTask(goodsId);
}

// One task more or less can shift the others to different rows, so the whole list is reloaded.
void TDownloadingWidget::OnDownloadCountChanged(int count)
{
    Q_UNUSED(count)
    OnUpdate();
}

void TDownloadingWidget::OnDownloadStatusChanged(QString goodsId, EZavDownloadStatus status)
{
    Q_UNUSED(status)
    OnUpdateItem(goodsId);
}

// The byte counts passed in are not used: FillRow reads them from the task, which keeps the rules
// for held and paused tasks in one place.
void TDownloadingWidget::OnDownloadProgressChanged(QString goodsId, qlonglong bytesDownloaded, qlonglong bytesTotal)
{
    Q_UNUSED(bytesDownloaded)
    Q_UNUSED(bytesTotal)
    OnUpdateItem(goodsId);
}

// Takes the entry's text, not its index. Text that is no number, such as the empty text of index
// -1, and numbers outside 1 to 5 leave the setting unchanged.
void TDownloadingWidget::OnMaxActiveChanged(QString strNum)
{
    bool ok = false;
    const int n = strNum.toInt(&ok);
    if (ok && n >= 1 && n <= kMaxActive)
        TCommonApp::Instance()->SetConcurrentDownload(n);
}
