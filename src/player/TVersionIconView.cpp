/*
 * Fills one card from a TZavFileInfo and turns a click on it into a web page or a signal. SetItem
 * stores the record, then derives the default mark, the cover and the texts from it; a storage
 * value of kShopOnly selects shop data and also decides what a click does. A cover without a local
 * thumbnail is requested from the shared TThumbnailManager and arrives later through
 * OnDownloadFinished, which recognises it by its URL.
 */
#include "player/TVersionIconView.h"

#include "app/TCommonApp.h"
#include "app/TSignalBridgeManager.h"
#include "content/TZavFileNamingRules.h"
#include "library/TShopMapManager.h"
#include "library/TThumbnailManager.h"
#include "player/PlayerResources.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Value of TZavFileInfo::storage for a version that is only in the shop; every other value is
// treated as being on this computer.
const int kShopOnly = 1;

QLabel* LeftLabel(QWidget* parent, const char* objectName = nullptr)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (objectName)
        label->setObjectName(QLatin1String(objectName));
    return label;
}

// Type 1 has its own logo and all other values share the second one. The resources are initialised
// first because the returned path points into them.
QString LogoFor(int contentType)
{
    InitPlayerResources();
    return contentType == 1 ? QStringLiteral(":/images/zav_logo.png") : QStringLiteral(":/images/zozu_logo.png");
}

} // namespace

TVersionIconView::TVersionIconView(QWidget* parent) : TQssWidget(parent)
{
    setObjectName(QStringLiteral("TVersionIconView"));
    setCursor(Qt::PointingHandCursor);
    m_cover = new QLabel(this);
    m_cover->setFixedSize(90, 100);
    m_cover->setAlignment(Qt::AlignCenter);
    m_logo = new QLabel(this);
    m_logo->setFixedWidth(20);
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setPixmap(QPixmap(LogoFor(2)));
    m_title = LeftLabel(this);
    m_publisher = LeftLabel(this, "CommonSmallGrayLabel");
    m_version = LeftLabel(this, "CommonSmallGrayLabel");
    m_state = LeftLabel(this);
    m_state->setText(tr("Downloaded"));
    m_default = new QLabel(this);
    m_default->setObjectName(QStringLiteral("mpwgtDefault"));
    m_default->setText(tr("default"));
    m_default->setFixedHeight(20);
    m_default->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_logo);
    titleRow->addSpacing(5);
    titleRow->addWidget(m_title);
    auto* stateRow = new QHBoxLayout;
    stateRow->setContentsMargins(0, 0, 0, 0);
    stateRow->addWidget(m_state);
    stateRow->addStretch();
    stateRow->addWidget(m_default);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(titleRow);
    column->addWidget(m_publisher);
    column->addWidget(m_version);
    column->addLayout(stateRow);
    // Installing this layout on the card also makes the nested rows part of it, so they need no
    // parent of their own.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(m_cover, 0, Qt::AlignCenter);
    layout->addSpacing(1);
    layout->addLayout(column);

    // Every card listens to the one manager and so hears of downloads meant for other cards; the
    // slot filters them.
    connect(TThumbnailManager::Instance(), &TThumbnailManager::DownloadFinished, this,
            &TVersionIconView::OnDownloadFinished);
}

// Does not make the card visible: after HideItem the caller has to show it again.
void TVersionIconView::SetItem(const TZavFileInfo& item, int index)
{
    m_item = item;
    m_index = index;
    m_hasItem = true;
    ShowDefaultMark();
    const QString cover = m_item.goodsPart.cover;
    const QString path = TThumbnailManager::Instance()->GetThumbnailPath(cover);
    // An empty path means that there is no thumbnail to load yet; the finished download then sets
    // the cover.
    if (path.isEmpty())
        TThumbnailManager::Instance()->DownloadThumbnail(cover);
    else
        SetCover(path);
    ShowTexts();
}

void TVersionIconView::HideItem()
{
    // Only the flag is cleared. Item() and Index() keep their last values, so HasItem() has to be
    // asked first.
    m_hasItem = false;
    hide();
}

void TVersionIconView::ShowDefaultMark()
{
    const bool isDefault = m_item.localPart.preferred;
    // The style sheet can select on this property, but Qt does not re-evaluate such rules when a
    // property changes, hence the Repolish below.
    setProperty("state", isDefault ? QStringLiteral("default") : QStringLiteral("normal"));
    // The label is blanked, not hidden: a hidden one would drop out of the layout and its fixed
    // height of 20 would no longer hold the row open.
    m_default->setText(isDefault ? tr("default") : tr("   "));
    Repolish(this);
}

void TVersionIconView::ShowTexts()
{
    const TZavFileLocalPart& local = m_item.localPart;
    const TZavFileGoodsPart& goods = m_item.goodsPart;
    const bool shopOnly = m_item.storage == kShopOnly;
    // Code and info are joined by a comma, so "3" and "Second" give "3,Second".
    const QString shopVersion = goods.versionCode + QLatin1Char(',') + goods.versionInfo;
    QString version = shopVersion;
    // A local version takes its own version texts only when it has no goods id; one that came from
    // the shop keeps the shop's version.
    if (!shopOnly && goods.goodsId.isEmpty())
        version = local.contentVersion + QLatin1Char(',') + local.contentVersionName;
    QString title = goods.name;
    // The goods name wins whenever there is one. A local version without it falls back to the book
    // name for file type 1, else to the publication name; a shop-only version stays untitled.
    if (!shopOnly && title.isEmpty())
        title = local.fileType == 1 ? local.bookName : local.publicationName;
    m_state->setText(shopOnly ? tr("Undownload") : tr("Downloaded"));
    m_version->setText(version);
    m_version->setToolTip(version);
    if (shopOnly) {
        m_publisher->setText(TShopMapManager::Instance()->GetShopName(goods.shopId));
    } else {
        m_publisher->setText(local.publisher);
        m_publisher->setToolTip(local.publisher);
    }
    m_title->setText(title);
    m_title->setToolTip(title);
    m_logo->setPixmap(QPixmap(LogoFor(shopOnly ? goods.zavType : local.fileType)));
}

void TVersionIconView::SetCover(const QString& path)
{
    QPixmap image;
    // A file that cannot be read as a picture leaves the label as it is.
    if (!image.load(path))
        return;
    qDebug() << "size:" << m_cover->size() << QString(70, QLatin1Char('*'));
    // The whole picture is fitted into the 90 x 100 label: one of 180 x 400 is scaled by the
    // smaller factor, 0.25, to 45 x 100.
    m_cover->setPixmap(image.scaled(m_cover->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TVersionIconView::OnDownloadFinished(QString url)
{
    // The empty check matters for items without a cover, whose empty address would otherwise equal
    // an empty url.
    if (!url.isEmpty() && url == m_item.goodsPart.cover)
        SetCover(TThumbnailManager::Instance()->GetThumbnailPath(url));
}

void TVersionIconView::mousePressEvent(QMouseEvent* event)
{
    // The button is not examined, so a press of any mouse button counts as a click.
    if (m_item.storage == kShopOnly) {
        const QString goodsId = m_item.goodsPart.goodsId;
        // The id becomes part of a shop address.
        if (TZavFileNamingRules::IsGoodsId(goodsId))
            TSignalBridgeManager::Instance()->OpenWebPage(TCommonApp::Instance()->GetGoodsDetailPage()
                                                          + QLatin1Char('/') + goodsId);
        else
            qWarning() << "TVersionIconView: not a goods id:" << goodsId.left(40);
    } else {
        emit SigClicked(m_index);
    }
    // The default handler ignores the event, which lets the press travel on to the parent widget.
    QWidget::mousePressEvent(event);
}
