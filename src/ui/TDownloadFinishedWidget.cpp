/*
 * Fills a paged table with the finished goods files, one row per file with its size and age. The
 * count leaves its query result in m_files for the fill that follows; a fill without a fresh count
 * queries anew. AppendRow must have created a row's items before FillPage writes to them.
 */
#include "ui/TDownloadFinishedWidget.h"

#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TShopNameLookup.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>

namespace {
constexpr int kColumns = 7;
}

TDownloadFinishedWidget::TDownloadFinishedWidget(QWidget* parent)
    : TPagedTableWidget(
        {QString(), tr("Item name"), tr("File type"), tr("Publisher"), tr("Author"), tr("Size"), tr("Download time")},
        parent)
{
    setObjectName(QStringLiteral("TDownloadFinishedWdt"));
    QPushButton* openDir = AddOpenDirControls();
    ToolBarLayout()->addStretch();
    connect(openDir, &QPushButton::clicked, this, &TDownloadFinishedWidget::OnOpenLocalDownloadDir);
    SetStretchColumn(-1);
    SetColumns();
    connect(TLibraryManagerNew::Instance(), &TLibraryManagerNew::SigUpdated, this, &TDownloadFinishedWidget::OnUpdate);
}

QString TDownloadFinishedWidget::AgeText(const QDateTime& time, const QDateTime& now)
{
    // Units are cut, not rounded: 59 seconds is "Just now", 3599 gives 59 minutes, 7300 gives 2
    // hours, and 86400 gives the date. A time later than now is negative and also reads "Just
    // now".
    const qint64 seconds = time.secsTo(now);
    if (seconds < 60)
        return tr("Just now");
    if (seconds < 3600)
        return tr("%1 Minute ago").arg(seconds / 60);
    if (seconds < 86400)
        return tr("%1 hour ago").arg(seconds / 3600);
    return time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd"));
}

void TDownloadFinishedWidget::SetColumns()
{
    // At a width of 1120, rest is 800 and the columns get 40, 300, 80, 300, 200 and 80, leaving
    // 120 for the seventh.
    const int rest = Table()->width() - 320;
    const int wide = int(rest * 0.375);
    SetColumnWidths({40, wide, 80, wide, int(rest * 0.25), 80});
}

void TDownloadFinishedWidget::AppendRow(int row)
{
    // Column 0 gets no item, since FillPage writes only to columns 1 to 6.
    for (int column = 1; column < kColumns; ++column)
        Table()->setItem(row, column, new QTableWidgetItem);
}

int TDownloadFinishedWidget::CountEntries()
{
    m_filesFresh = true;
    return TLibraryManagerNew::Instance()->QueryValidGoods(m_files);
}

void TDownloadFinishedWidget::FillPage(int start)
{
    if (!m_filesFresh)
        TLibraryManagerNew::Instance()->QueryValidGoods(m_files);
    // One count serves one fill, so a later page turn reads the library again.
    m_filesFresh = false;
    const QList<TLocalGoodsInfo>& files = m_files;
    const QDateTime now = QDateTime::currentDateTime();
    QTableWidget* table = Table();
    for (int row = 0; row < table->rowCount(); ++row) {
        const int index = start + row;
        if (index >= files.size()) {
            // Rows past the last file are hidden, not removed, and so can be reused.
            table->setRowHidden(row, true);
            continue;
        }
        const TLocalGoodsInfo& file = files.at(index);
        const TZavGoodsInfo& goods = file.goodsInfo;
        table->item(row, 1)->setText(goods.name);
        table->item(row, 2)->setText(FileTypeText(file.fileType));
        table->item(row, 3)->setText(TShopNameLookup::GetShopName(goods.shopId));
        table->item(row, 4)->setText(goods.author);
        table->item(row, 5)->setText(TCommonApp::FormatFileSize(file.fileSize));
        table->item(row, 6)->setText(AgeText(file.lastModified, now));
        table->setRowHidden(row, false);
    }
}

void TDownloadFinishedWidget::OnOpenLocalDownloadDir()
{
    emit TSignalBridgeManager::Instance()->GoToUrl(DownloadDirLink());
}
