/*
 * Builds the pen page from a header with brand, model and drive usage, a tool bar, and a stack
 * holding the icon and table views of the same goods. The tool bar's boxes become filter masks
 * given to both views, and the views pass selection changes and deleted files on by signals, so
 * the hidden one follows the visible one. UpdateDeviceInfo redraws the header at construction, on
 * a device status change and at each show. The widgets must exist before ConnectViews runs, and
 * the views must be in the stack before a mode is chosen.
 */
#include "ui/TDeviceWidget.h"

#include "app/TCommonApp.h"
#include "device/TDeviceManager.h"
#include "platform/DriveLetters.h"
#include "platform/VolumeSpace.h"
#include "ui/TDeviceGoodsIconView.h"
#include "ui/TDeviceGoodsTableView.h"
#include "widgets/THLineWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdint>
#include <string>

namespace {
// %1 takes the used size and %2 the total, which is greyed; the label has to be in rich text mode
// for the tag to work.
const QString kStorageFormat = QStringLiteral("%1<font color=#a0a0a0>/%2</font>");

QLabel* NewLabel(const QString& text, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}
} // namespace

TDeviceWidget::TDeviceWidget(QWidget* parent) : TStackedChildWidget(parent)
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 20);
    main->setSpacing(0);
    main->addWidget(BuildHeader());
    main->addWidget(BuildToolBar());
    m_views = new QStackedWidget(this);
    m_iconView = new TDeviceGoodsIconView(m_views);
    m_tableView = new TDeviceGoodsTableView(m_views);
    // The order fixes the stack indexes that the two mode slots rely on: 0 is the icon view, 1 the
    // table.
    m_views->addWidget(m_iconView);
    m_views->addWidget(m_tableView);
    main->addWidget(m_views, 1);
    ConnectViews();
    // Called directly to set the starting state: icon view in front, only the list button visible.
    OnIconModeButtonClicked();
    UpdateDeviceInfo();
}

// Gives the bar a vertical layout and returns the row inside it. BuildHeader later adds its line
// below that row, so the bar's own layout must remain a QVBoxLayout.
QHBoxLayout* TDeviceWidget::BarRow(QWidget* bar, int height, int topMargin)
{
    bar->setFixedHeight(height);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(30, 0, 30, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, topMargin, 0, 0);
    row->setSpacing(0);
    column->addLayout(row);
    return row;
}

QWidget* TDeviceWidget::BuildHeader()
{
    auto* header = new QWidget(this);
    QHBoxLayout* row = BarRow(header, 45, 10);
    row->addWidget(NewLabel(tr("Brand:"), QStringLiteral("CommonTitleLabel"), header));
    m_brand = NewLabel(QString(), QStringLiteral("CommonTitleGrayLabel"), header);
    row->addWidget(m_brand);
    row->addSpacing(20);
    row->addWidget(NewLabel(tr("Model:"), QStringLiteral("CommonTitleLabel"), header));
    m_model = NewLabel(QString(), QStringLiteral("CommonTitleGrayLabel"), header);
    row->addWidget(m_model);
    row->addStretch();
    m_storageBar = new QProgressBar(header);
    m_storageBar->setObjectName(QStringLiteral("CommonProgressBar"));
    m_storageBar->setFixedSize(200, 14);
    // Matches StoragePercent, whose result is set on the bar unscaled.
    m_storageBar->setRange(0, 100);
    m_storageBar->setTextVisible(false);
    row->addWidget(m_storageBar);
    row->addSpacing(10);
    m_storageText = NewLabel(QString(), QStringLiteral("CommonTitleLabel"), header);
    m_storageText->setTextFormat(Qt::RichText);
    row->addWidget(m_storageText);
    auto* line = new THLineWidget(header);
    line->setFixedHeight(1);
    // The cast holds because BarRow installed a QVBoxLayout on the header. The line takes 1 of the
    // 45 pixels and leaves 44 for the row, as in the tool bar.
    static_cast<QVBoxLayout*>(header->layout())->addWidget(line);
    return header;
}

QComboBox* TDeviceWidget::NewFilterBox(const QStringList& items, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("CommonComboBox"));
    box->setFixedHeight(25);
    box->setView(new QListView(box));
    box->addItems(items);
    return box;
}

QPushButton* TDeviceWidget::NewButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget* TDeviceWidget::BuildToolBar()
{
    auto* bar = new QWidget(this);
    bar->setFixedHeight(45);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(30, 0, 30, 0);
    column->setSpacing(0);
    auto* rowWidget = new QWidget(bar);
    rowWidget->setFixedHeight(44);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Item positions matter: OnFilterChanged maps the index, not the text, to a mask. Filling a
    // box already changes its current index, so the slot may be connected only later, when both
    // views exist.
    m_typeBox = NewFilterBox({tr("File type"), tr("ZAV"), tr("ZOZU")}, rowWidget);
    m_storageBox = NewFilterBox({tr("Storage options"), tr("Local"), tr("Cloud")}, rowWidget);
    m_selectAll = new QCheckBox(tr("All"), rowWidget);
    m_selectAll->setObjectName(QStringLiteral("CommonCheckBox"));
    m_deleteIcon = NewButton(QStringLiteral("DeleteButton"), QString(), rowWidget);
    m_deleteIcon->setFixedSize(17, 16);
    m_deleteText = NewButton(QStringLiteral("CommonButtonNoFrame"), tr("Delete"), rowWidget);
    m_iconMode = NewButton(QStringLiteral("DeviceIconModeButton"), QString(), rowWidget);
    m_iconMode->setFixedSize(16, 16);
    m_listMode = NewButton(QStringLiteral("DeviceListModeButton"), QString(), rowWidget);
    m_listMode->setFixedSize(16, 16);
    row->addWidget(m_typeBox);
    row->addSpacing(20);
    row->addWidget(m_storageBox);
    row->addStretch();
    row->addWidget(m_selectAll);
    row->addSpacing(20);
    row->addWidget(m_deleteIcon);
    row->addSpacing(5);
    row->addWidget(m_deleteText);
    row->addSpacing(20);
    row->addWidget(m_iconMode);
    row->addWidget(m_listMode);
    auto* line = new THLineWidget(bar);
    line->setFixedHeight(1);
    column->addWidget(rowWidget);
    column->addWidget(line);
    return bar;
}

void TDeviceWidget::ConnectViews()
{
    connect(TDeviceManager::Instance(), &TDeviceManager::DeviceStatusChanged, this,
            &TDeviceWidget::OnDeviceStatusChanged);
    connect(m_typeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TDeviceWidget::OnFilterChanged);
    connect(m_storageBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &TDeviceWidget::OnFilterChanged);
    connect(m_iconMode, &QPushButton::clicked, this, &TDeviceWidget::OnIconModeButtonClicked);
    connect(m_listMode, &QPushButton::clicked, this, &TDeviceWidget::OnListModeButtonClicked);
    connect(m_selectAll, &QCheckBox::stateChanged, this, &TDeviceWidget::OnSelectAllStatusChanged);
    // A view's SelectionChanged goes only to the other view. An OnSelectGoods that emitted
    // SelectionChanged in turn would start a loop between the two.
    connect(m_iconView, &TDeviceGoodsView::SelectionChanged, m_tableView, &TDeviceGoodsView::OnSelectGoods);
    connect(m_tableView, &TDeviceGoodsView::SelectionChanged, m_iconView, &TDeviceGoodsView::OnSelectGoods);
    for (TDeviceGoodsView* view :
         {static_cast<TDeviceGoodsView*>(m_iconView), static_cast<TDeviceGoodsView*>(m_tableView)}) {
        connect(view, &TDeviceGoodsView::SelectAllChanged, this, &TDeviceWidget::OnSelectAllChanged);
        // Both views get the click; DeleteSelected returns at once in the hidden one.
        connect(m_deleteIcon, &QPushButton::clicked, view, &TDeviceGoodsView::DeleteSelected);
        connect(m_deleteText, &QPushButton::clicked, view, &TDeviceGoodsView::DeleteSelected);
        // The deleting view is a receiver too, because OnFileDeleted is where it drops the pair
        // from its own selection.
        connect(view, &TDeviceGoodsView::FileDeleted, m_iconView, &TDeviceGoodsView::OnFileDeleted);
        connect(view, &TDeviceGoodsView::FileDeleted, m_tableView, &TDeviceGoodsView::OnFileDeleted);
    }
}

void TDeviceWidget::Load(const QUrl& url)
{
    TStackedChildWidget::Load(url);
}

void TDeviceWidget::OnDeviceStatusChanged(EDeviceStatus status)
{
    Q_UNUSED(status)
    UpdateDeviceInfo();
}

void TDeviceWidget::showEvent(QShowEvent* event)
{
    TStackedChildWidget::showEvent(event);
    // Free space can change without a device status change, so the figures are read again at each
    // show.
    UpdateDeviceInfo();
}

void TDeviceWidget::OnFilterChanged()
{
    const int typeIndex = m_typeBox->currentIndex();
    // Index 1 and 2 give one bit each, and "File type" at index 0 gives both: 1 | 2 = 3.
    const int typeMask = typeIndex == 1 ? 1 : typeIndex == 2 ? 2 : 3;
    const int storageIndex = m_storageBox->currentIndex();
    // 6 and 1 split the full mask 7 between Local and Cloud. Type index 2 with storage index 1
    // thus gives SetFilter(2, 6); index 0 in both gives 3 and 7, the masks the views start with.
    const int storageMask = storageIndex == 1 ? 6 : storageIndex == 2 ? 1 : 7;
    m_iconView->SetFilter(typeMask, storageMask);
    m_tableView->SetFilter(typeMask, storageMask);
}

void TDeviceWidget::OnIconModeButtonClicked()
{
    // Only the button leading to the other mode stays visible.
    m_iconMode->hide();
    m_listMode->show();
    m_views->setCurrentIndex(0);
}

void TDeviceWidget::OnListModeButtonClicked()
{
    m_iconMode->show();
    m_listMode->hide();
    m_views->setCurrentIndex(1);
}

void TDeviceWidget::OnSelectAllStatusChanged(int status)
{
    // A state other than unchecked counts as checked. Both views are told directly, whichever is
    // in front.
    if (status == Qt::Unchecked) {
        m_iconView->UnselectAll();
        m_tableView->UnselectAll();
    } else {
        m_iconView->SelectAll();
        m_tableView->SelectAll();
    }
}

void TDeviceWidget::OnSelectAllChanged(bool selectAll)
{
    // A view's report is no select-all command.
    disconnect(m_selectAll, &QCheckBox::stateChanged, this, &TDeviceWidget::OnSelectAllStatusChanged);
    // Example: deselecting one of ten selected goods makes the view report false; with the slot
    // still connected, unchecking the box would call UnselectAll and lose the other nine.
    m_selectAll->setChecked(selectAll);
    connect(m_selectAll, &QCheckBox::stateChanged, this, &TDeviceWidget::OnSelectAllStatusChanged);
}

int TDeviceWidget::StoragePercent(qint64 available, qint64 total)
{
    available = qMax<qint64>(0, available);
    total = qMax<qint64>(0, total);
    // Example: 1000 MiB in total with 250 MiB free gives 750 * 100 / 1000 = 75. Whole MiB keep the
    // product small, and a total under 1 MiB becomes 0, which must be caught before the division.
    const qint64 usedMiB = (total - available) / 1024 / 1024;
    const qint64 totalMiB = total / 1024 / 1024;
    return totalMiB == 0 ? 0 : static_cast<int>(usedMiB * 100 / totalMiB);
}

QString TDeviceWidget::StorageText(qint64 available, qint64 total)
{
    available = qMax<qint64>(0, available);
    total = qMax<qint64>(0, total);
    // The first figure is the used size, not the free size that was passed in.
    return kStorageFormat.arg(TCommonApp::FormatFileSize(total - available), TCommonApp::FormatFileSize(total));
}

void TDeviceWidget::ShowStorage(qint64 available, qint64 total)
{
    qDebug() << "TDeviceWidget::UpdateDeviceInfo" << available << total << total - available
             << (total - available) / 1024 / 1024 << total / 1024 / 1024 << StorageText(available, total);
    m_storageBar->setValue(StoragePercent(available, total));
    m_storageText->setText(StorageText(available, total));
}

void TDeviceWidget::UpdateDeviceInfo()
{
    TDeviceManager* devices = TDeviceManager::Instance();
    // Without a ready device, the previous pen's name and figures are wiped.
    if (devices->GetDeviceStatus() != DeviceReady) {
        m_brand->clear();
        m_model->clear();
        m_storageBar->setValue(0);
        m_storageText->setText(kStorageFormat.arg(QStringLiteral("0G"), QStringLiteral("0G")));
        return;
    }
    const TDeviceInfo device = *devices->GetDeviceInfo();
    m_brand->setText(device.brandName);
    m_model->setText(device.modelName);
    // Brand and model are shown whatever the kind; only kind 1 goes on to have its drive measured.
    if (device.kind != 1)
        return;
    // The pen's drive letter names a folder; a letter that does not resolve has no size.
    const std::string root = platform::ResolveDrivePath(std::string(1, char(device.drive)) + ":");
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    // The empty root is tested first, so VolumeSpace is not called for it. On failure both sizes
    // are zeroed, whatever the call may have written, and the bar shows 0.
    if (root.empty() || !platform::VolumeSpace(root, &total, &available))
        total = available = 0;
    ShowStorage(static_cast<qint64>(available), static_cast<qint64>(total));
}
