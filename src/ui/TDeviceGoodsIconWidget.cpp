/*
 * Shows one goods item and turns mouse input into signals for the owning view. SetItem() may be
 * called again and again on the same cell, so it resets everything the previous item left behind.
 * A cover missing from the cache is requested from the shared thumbnail manager and arrives later
 * through OnThumbnailDownloadFinished(). Select() changes the look silently, while a click toggles
 * the cell and then emits SelectChanged.
 */
#include "ui/TDeviceGoodsIconWidget.h"

#include "app/TSignalBridgeManager.h"
#include "library/TThumbnailManager.h"

#include <QDebug>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QSize kCellSize(180, 250);
const QString kDefaultCover = QStringLiteral(":/images/device_default_cover.png");
const QString kNormalName = QStringLiteral("DeviceGoodsIconWidget");
const QString kHoverName = QStringLiteral("DeviceGoodsIconWidgetHover");
} // namespace

TDeviceGoodsIconWidget::TDeviceGoodsIconWidget(QWidget* parent) : TQssWidget(parent)
{
    setObjectName(kNormalName);
    setFixedSize(kCellSize);
    setCursor(Qt::PointingHandCursor);
    BuildTexts();
    // Both logos share one rectangle at the start of the name's first line; SetItem() shows
    // exactly one of them.
    m_zavLogo = PlacedChild(QStringLiteral("ZavLogoWidget"), QRect(15, 175, 19, 14));
    m_zavLogo->hide();
    m_zozuLogo = PlacedChild(QStringLiteral("ZozuLogoWidget"), QRect(15, 175, 19, 14));
    m_download = PlacedButton(QStringLiteral("CloudDownloadButton"));
    m_delete = PlacedButton(QStringLiteral("DeleteLogoButton"));
    // Created last, so it lies above the cover, the texts and the buttons.
    m_overlay = PlacedChild(QStringLiteral("DeviceGoodsIconWidgetSelected"), QRect(QPoint(0, 0), kCellSize));
    m_overlay->hide();
    // The overlay only draws the selected look; clicks go to the cell and its buttons.
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_download, &QPushButton::clicked, this, &TDeviceGoodsIconWidget::OnCloudDownloadButtonClicked);
    connect(m_delete, &QPushButton::clicked, this, &TDeviceGoodsIconWidget::OnDeleteButtonClicked);
    connect(TThumbnailManager::Instance(), &TThumbnailManager::DownloadFinished, this,
            &TDeviceGoodsIconWidget::OnThumbnailDownloadFinished);
}

// The heights add up to 15 + 150 + 6 + 44 + 20 = 235, which leaves 15 of the cell's 250 pixels to
// the stretch. The width is 180 - 2 * 15 = 150.
void TDeviceGoodsIconWidget::BuildTexts()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 0);
    layout->setSpacing(0);
    m_cover = new QLabel(this);
    m_cover->setFixedSize(150, 150);
    m_cover->setAlignment(Qt::AlignCenter);
    ShowDefaultCover();
    m_name = new QTextEdit(this);
    m_name->setObjectName(QStringLiteral("TextEditNoFrame"));
    m_name->setFixedSize(150, 44);
    m_name->setReadOnly(true);
    // Disabled, the text view handles no mouse presses itself, so a click on the name counts as a
    // click on the cell.
    m_name->setEnabled(false);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_name->document()->setDocumentMargin(0);
    m_name->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_name->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_publisher = new QLabel(this);
    m_publisher->setObjectName(QStringLiteral("CommonSmallGrayLabel"));
    m_publisher->setFixedSize(150, 20);
    m_publisher->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    layout->addWidget(m_cover);
    layout->addSpacing(6);
    layout->addWidget(m_name);
    layout->addWidget(m_publisher);
    layout->addStretch();
}

QWidget* TDeviceGoodsIconWidget::PlacedChild(const QString& name, const QRect& geometry)
{
    auto* child = new QWidget(this);
    child->setObjectName(name);
    child->setGeometry(geometry);
    return child;
}

QPushButton* TDeviceGoodsIconWidget::PlacedButton(const QString& name)
{
    auto* button = new QPushButton(this);
    button->setObjectName(name);
    // Both buttons use this place, in line with the 15 pixel margins: 146 + 19 = 165 and 219 + 16
    // = 235. They do not collide, as SetItem() ties them to different storage values.
    button->setGeometry(146, 219, 19, 16);
    button->setCursor(Qt::PointingHandCursor);
    button->hide();
    return button;
}

void TDeviceGoodsIconWidget::ShowDefaultCover()
{
    m_cover->setPixmap(QPixmap(kDefaultCover));
}

void TDeviceGoodsIconWidget::SetItem(const TGoodsItemInfo& item)
{
    m_item = item;
    // Comes first because the cell is reused: otherwise the previous item's cover would stay until
    // the download ends, or for good if the new image cannot be read.
    ShowDefaultCover();
    TThumbnailManager* thumbnails = TThumbnailManager::Instance();
    const QString cached = thumbnails->GetThumbnailPath(item.cover);
    if (cached.isEmpty())
        thumbnails->DownloadThumbnail(item.cover);
    else
        SetCover(cached);
    // The spaces keep the first line clear of the type logo.
    const QString name = QStringLiteral("      ") + item.name;
    // The limit exceeds the view's 150 pixels because the name wraps; two full lines would hold
    // 300.
    m_name->setPlainText(QFontMetrics(m_name->font()).elidedText(name, Qt::ElideRight, 270));
    // Text starting at x 15 and cut at 130 pixels ends at 145, just before the buttons at 146.
    m_publisher->setText(QFontMetrics(m_publisher->font()).elidedText(item.shopName, Qt::ElideRight, 130));
    // Any type other than 1 gets the second logo. Storage values other than 1 and 6 leave both
    // buttons hidden.
    m_zavLogo->setVisible(item.zavType == 1);
    m_zozuLogo->setVisible(item.zavType != 1);
    m_download->setVisible(item.storage == 1);
    m_delete->setVisible(item.storage == 6);
}

// Emits nothing, so a view can mark cells from its list without getting SelectChanged back.
void TDeviceGoodsIconWidget::Select(bool selected)
{
    m_selected = selected;
    m_overlay->setVisible(selected);
    if (!selected)
        return;
    if (m_item.storage == 6)
        qDebug() << "TDeviceGoodsIconWidget::Select" << m_item.goodsId << m_item.name << m_item.filePath;
    else
        qDebug() << "TDeviceGoodsIconWidget::Select" << m_item.goodsId << m_item.name;
}

// An unreadable image leaves the current picture in place. Others are fitted into 150 x 150 with
// their proportions kept: 300 x 200 becomes 150 x 100, centred by the label.
void TDeviceGoodsIconWidget::SetCover(const QString& imagePath)
{
    const QImage image(imagePath);
    if (image.isNull())
        return;
    m_cover->setPixmap(
        QPixmap::fromImage(image.scaled(m_cover->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TDeviceGoodsIconWidget::OnThumbnailDownloadFinished(QString url)
{
    // Each cell hears of each finished download, and this one may have been given another item
    // meanwhile, so the address is compared with the present cover.
    if (url != m_item.cover)
        return;
    const QString path = TThumbnailManager::Instance()->GetThumbnailPath(url);
    if (!path.isEmpty())
        SetCover(path);
}

void TDeviceGoodsIconWidget::OnCloudDownloadButtonClicked()
{
    // A cell that has not been given an item has an empty id and must not start a download.
    if (m_item.goodsId.isEmpty())
        return;
    emit TSignalBridgeManager::Instance()->GoToUrl(QUrl(QStringLiteral("tavelo://download?goodsId=") + m_item.goodsId));
    emit DownloadGoods(m_item.goodsId);
}

void TDeviceGoodsIconWidget::OnDeleteButtonClicked()
{
    emit Delete(this);
}

void TDeviceGoodsIconWidget::mousePressEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    m_pressed = true;
}

void TDeviceGoodsIconWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Needs a press that began on this cell and a release at x 5 to 174 and y 5 to 244. A release
    // at (3, 100) toggles nothing.
    const bool click = m_pressed && rect().adjusted(5, 5, -5, -5).contains(event->pos());
    // Cleared before the early return, so a failed click does not count towards the next release.
    m_pressed = false;
    if (!click)
        return;
    // Toggled before the signal, so listeners find the cell in its new state.
    Select(!m_selected);
    emit SelectChanged(this, m_selected);
}

void TDeviceGoodsIconWidget::enterEvent(QEvent* event)
{
    TQssWidget::enterEvent(event);
    // Hover is shown by swapping the object name; leaveEvent() puts the normal name back.
    ApplyObjectName(this, kHoverName);
    update();
}

void TDeviceGoodsIconWidget::leaveEvent(QEvent* event)
{
    TQssWidget::leaveEvent(event);
    ApplyObjectName(this, kNormalName);
    update();
}
