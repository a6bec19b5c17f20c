/*
 * Shows a list in pages whose length follows the height of the table, so no scroll bar is needed.
 * A resize sets the columns, adds or removes rows to fit, and then recomputes the page count from
 * CountEntries. Filling goes through OnGotoPage, whether the page selector or OnUpdate asks for
 * it, and it hands FillPage the index of the page's first entry. The rows are reused from page to
 * page; just their content changes.
 */
#include "ui/TPagedTableWidget.h"

#include "app/TCommonApp.h"
#include "widgets/TPageSelectWidget.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

TPagedTableWidget::TPagedTableWidget(const QStringList& headers, QWidget* parent)
    : QWidget(parent), m_toolBar(new QWidget(this)), m_table(new QTableWidget(this)),
      m_pages(new TPageSelectWidget(this))
{
    m_toolBarLayout = new QHBoxLayout(m_toolBar);
    m_toolBarLayout->setContentsMargins(0, 10, 0, 15);
    m_toolBarLayout->setSpacing(0);
    m_table->setObjectName(QStringLiteral("mpTableWidget"));
    m_table->setColumnCount(headers.size());
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setShowGrid(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsClickable(false);
    header->setEnabled(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_table);
    layout->addSpacing(20);
    layout->addWidget(m_pages);
    connect(m_pages, &TPageSelectWidget::PageChanged, this, &TPagedTableWidget::OnGotoPage);
}

// Counts from one and pads to two digits: row 0 gives "01", row 9 "10" and row 99 "100".
QString TPagedTableWidget::RowNumber(int row)
{
    return QStringLiteral("%1").arg(row + 1, 2, 10, QLatin1Char('0'));
}

QString TPagedTableWidget::FileTypeText(int zavType)
{
    if (zavType == 1)
        return QStringLiteral("ZAV");
    if (zavType == 2)
        return QStringLiteral("ZOZU");
    // 0: the goods record has no kind the program knows (or has not come yet).
    return tr("Unknown");
}

QUrl TPagedTableWidget::DownloadDirLink()
{
    // Encoding the UTF-8 bytes keeps characters such as & and # in a folder name from splitting
    // the query: "/a b&c" becomes "%2Fa%20b%26c".
    const QByteArray dir = TCommonApp::Instance()->GetDownloadDir().toUtf8().toPercentEncoding();
    return QUrl(QStringLiteral("tavelo://localdir?dir=") + QString::fromLatin1(dir));
}

// Returns the button without connecting it, so the caller decides what a click does. Both widgets
// belong to the tool bar and go after whatever its layout already holds.
QPushButton* TPagedTableWidget::AddOpenDirControls()
{
    auto* button = new QPushButton(tr("Open download directory"), m_toolBar);
    button->setObjectName(QStringLiteral("btnOpenDir"));
    button->setFixedHeight(24);
    button->setCursor(Qt::PointingHandCursor);
    auto* tips = new QLabel(m_toolBar);
    tips->setObjectName(QStringLiteral("plblOpenDirTips"));
    tips->setFixedSize(18, 18);
    tips->setPixmap(QPixmap(QStringLiteral(":/images/tips_logo.png")));
    tips->setToolTip(tr("This directory only storage ZOZU files,please check the zav directory in your device for "
                        "ZAV files"));
    m_toolBarLayout->addWidget(button);
    m_toolBarLayout->addWidget(tips);
    return button;
}

// A negative column stands for the last one.
void TPagedTableWidget::SetStretchColumn(int column)
{
    if (column < 0)
        m_table->horizontalHeader()->setStretchLastSection(true);
    else
        m_table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
}

// A negative width leaves its column alone: {40, -1, 120} sets columns 0 and 2.
void TPagedTableWidget::SetColumnWidths(const QList<int>& widths)
{
    for (int column = 0; column < widths.size(); ++column) {
        if (widths.at(column) >= 0)
            m_table->setColumnWidth(column, widths.at(column));
    }
}

void TPagedTableWidget::FollowHeight()
{
    // Whole rows only: with a row height of 50, a table 620 high and a header of 40, 580 / 50
    // gives 11 rows and 30 pixels stay empty. A table lower than its header gives zero or less,
    // which max() turns into no rows.
    const int rows = (m_table->height() - m_table->horizontalHeader()->height()) / kRowHeight;
    while (m_table->rowCount() > std::max(rows, 0)) {
        // Called while the row still exists, so its cells can still be reached.
        RemovingRow(m_table->rowCount() - 1);
        m_table->removeRow(m_table->rowCount() - 1);
    }
    while (m_table->rowCount() < rows) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        // The number is the place on screen, not the entry's index, so it stays the same on every
        // page.
        m_table->setItem(row, 0, new QTableWidgetItem(RowNumber(row)));
        AppendRow(row);
        m_table->setRowHidden(row, true);
    }
}

void TPagedTableWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SetColumns();
    FollowHeight();
    OnUpdate();
}

void TPagedTableWidget::OnUpdate()
{
    // Without rows there is no page length to divide the entries by; the next resize that makes
    // room calls this again.
    if (m_table->rowCount() == 0)
        return;
    // OnGotoPage raises m_fills, so an unchanged value after SetPageCount means that no fill has
    // happened yet and one is due here.
    const int fills = m_fills;
    m_pages->SetPageCount(TCommonApp::CalcPageCount(CountEntries(), m_table->rowCount()));
    // A changed page count redraws the selector, which has had the current page filled already.
    if (m_fills == fills)
        OnGotoPage(m_pages->GetCurrentPage());
}

void TPagedTableWidget::OnGotoPage(int page)
{
    if (page <= 0 || m_table->rowCount() == 0)
        return;
    ++m_fills;
    // Pages count from 1 and entries from 0: with 11 rows, page 3 starts at entry 22.
    FillPage(m_table->rowCount() * (page - 1));
}
