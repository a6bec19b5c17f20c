/*
 * Merges two sources of versions into one list and shows a window of it on a reused set of cards.
 * SetInfo takes the local candidates and starts a search; its answer fills m_records, and Merge
 * joins both into m_versions. Later record updates change m_records and merge again. Layout
 * decides how many cards fit, Refresh fills them from m_first on, and the two buttons move m_first
 * by one. A click marks one version as preferred and makes its file the default to play.
 */
#include "player/TFileVersionWidget.h"

#include "app/TCommonApp.h"
#include "content/TZavCodeSearcher.h"
#include "content/TZavFileNamingRules.h"
#include "content/records/TLocalGoodsInfo.h"
#include "library/TZavGoodsInfoManager.h"
#include "player/TGoodsInfoParam.h"
#include "player/TVersionIconView.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMetaType>
#include <QPushButton>

namespace {

const int kCardWidth = 300;
const int kCardHeight = 140;
const int kButtonWidth = 15;
const int kShopOnly = 1;

QPushButton* ArrowButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedWidth(kButtonWidth);
    return button;
}

} // namespace

TFileVersionWidget::TFileVersionWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TFileVersionWidget"));
    m_left = ArrowButton(this, "mpBtnLeft");
    m_area = new QWidget(this);
    m_area->setFixedHeight(kCardHeight);
    m_right = ArrowButton(this, "mpBtnRight");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_left);
    layout->addWidget(m_area);
    layout->addWidget(m_right);
    connect(m_left, &QPushButton::clicked, this, &TFileVersionWidget::OnLifeMove);
    connect(m_right, &QPushButton::clicked, this, &TFileVersionWidget::OnRightMove);
    connect(TZavGoodsInfoManager::Instance(), &TZavGoodsInfoManager::SigGoodsInfoListUpdated, this,
            &TFileVersionWidget::OnGoodsInfoUpdated);
    // Qt can carry this type in a queued signal only once it is registered.
    qRegisterMetaType<QList<TGoodsInfoParam>>("QList<TGoodsInfoParam>");
    Layout();
}

void TFileVersionWidget::SetInfo(const QList<TZavFileInfo>& files, const TZavCode& code)
{
    m_candidates = files;
    m_code = code;
    m_first = 0;
    // The previous code's records and search no longer count; its versions stay until the merge.
    m_records.clear();
    if (m_searcher)
        m_searcher->deleteLater();
    m_searcher = nullptr;
    Refresh();
    if (files.isEmpty())
        return;
    m_searcher = new TZavCodeSearcher(code, this);
    connect(m_searcher, &TZavCodeSearcher::SearchFinished, this, &TFileVersionWidget::OnGetGoodsList);
    m_searcher->Search(false, false);
}

// Takes the answer of the search SetInfo started. It relies on sender(), so it does nothing when
// called directly instead of through the signal.
void TFileVersionWidget::OnGetGoodsList(bool ok, QStringList GoodsList)
{
    QObject* searcher = sender();
    if (searcher)
        searcher->deleteLater();
    // An answer from a search that a later SetInfo replaced may still arrive; comparing it with
    // m_searcher keeps its goods out of the current code's strip.
    if (!searcher || searcher != m_searcher)
        return;
    m_searcher = nullptr;
    m_records.clear();
    // After a failed search the records stay empty, and the merge shows the candidates alone.
    if (ok)
        TZavGoodsInfoManager::Instance()->GetGoodsInfo(
            TZavFileNamingRules::GoodsIdsOnly(GoodsList, "TFileVersionWidget"), &m_records);
    Merge();
}

void TFileVersionWidget::OnGoodsInfoUpdated(QList<TZavGoodsInfo> lstGoodsInfo)
{
    bool changed = false;
    for (const TZavGoodsInfo& record : lstGoodsInfo) {
        auto it = m_records.find(record.goodsId);
        // Updates may concern goods of other codes, so only ids already in m_records are replaced
        // and none is added. The merge then runs once for the whole list.
        if (it != m_records.end()) {
            it.value() = record;
            changed = true;
        }
    }
    if (changed)
        Merge();
}

TZavFileInfo TFileVersionWidget::ShopVersion(const TZavGoodsInfo& record)
{
    TZavFileInfo version;
    version.goodsPart = GoodsPartOf(record);
    version.storage = kShopOnly;
    return version;
}

void TFileVersionWidget::Merge()
{
    // The list is built anew from the candidates each time, so repeated merges add no duplicates.
    // Candidates must come first: OnClicked uses the same index for both lists.
    m_versions = m_candidates;
    // The map is walked in the order of its keys, so the shop versions keep a stable order by
    // goods id.
    for (const TZavGoodsInfo& record : qAsConst(m_records)) {
        bool covered = false;
        for (const TZavFileInfo& candidate : qAsConst(m_candidates))
            covered = covered || candidate.goodsPart.goodsId == record.goodsId;
        if (!covered)
            m_versions.append(ShopVersion(record));
    }
    Refresh();
    qDebug() << "OnGetGoodsInfoParam finished";
}

void TFileVersionWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void TFileVersionWidget::Layout()
{
    TGridLayoutRequest request;
    request.length = unsigned(qMax(0, m_area->width()));
    request.itemSize = kCardWidth;
    request.minSpacing = 0;
    request.mode = 4;
    TGridLayoutResult grid;
    // The present count and spacing go in with the request and are read back after the call.
    grid.count = m_slots;
    grid.spacing = m_gap;
    CalcGridLayout(request, grid);
    m_slots = grid.count;
    m_gap = grid.spacing;
    // Cards are only ever added; a narrower strip leaves the surplus to Refresh, which hides it,
    // and a wider one uses it again.
    while (unsigned(m_cards.size()) < m_slots) {
        auto* card = new TVersionIconView(this);
        card->setFixedSize(kCardWidth, kCardHeight);
        card->hide();
        connect(card, &TVersionIconView::SigClicked, this, &TFileVersionWidget::OnClicked);
        m_cards.append(card);
    }
    if (unsigned(m_first) > unsigned(m_versions.size()) - m_slots)
        m_first = int(unsigned(m_versions.size()) - m_slots);
    Refresh();
    for (unsigned k = 0; k < m_slots; ++k) {
        TVersionIconView* card = m_cards.at(int(k));
        // The cards are children of the whole widget, not of m_area, so the left button's width is
        // added. With a gap of 20 the second card stands at 20 + 15 + 320 = 355.
        card->move(int(m_gap + kButtonWidth + k * (kCardWidth + m_gap)), 0);
        card->setVisible(card->HasItem());
    }
}

void TFileVersionWidget::Refresh()
{
    for (TVersionIconView* card : qAsConst(m_cards))
        card->HideItem();
    // Cards left over from a wider strip stay hidden: they would sit on the buttons.
    const int shown = qMin(int(m_slots), m_cards.size());
    // Stops at the last version. With 5 versions, 3 slots and m_first 2, the end is 5, and
    // versions 2 to 4 go to cards 0 to 2.
    const int end = qMin(qMin(shown, m_versions.size()) + m_first, m_versions.size());
    for (int j = m_first; j < end; ++j)
        m_cards.at(j - m_first)->SetItem(m_versions.at(j), j);
    for (int k = 0; k < end - m_first; ++k)
        m_cards.at(k)->show();
}

void TFileVersionWidget::OnLifeMove()
{
    if (m_first <= 0)
        return;
    --m_first;
    Refresh();
}

void TFileVersionWidget::OnRightMove()
{
    if (m_versions.size() <= int(m_slots))
        return;
    // The last full window is the limit: with 5 versions and 3 slots m_first stops at 2.
    m_first = qMin(m_first + 1, m_versions.size() - int(m_slots));
    Refresh();
}

void TFileVersionWidget::OnClicked(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_versions.size())
        return;
    // One pass sets the chosen mark and clears the others, so at most one version is preferred.
    for (int i = 0; i < m_versions.size(); ++i)
        m_versions[i].localPart.preferred = i == nIndex;
    // The candidates lead the versions; the mark survives the next merge.
    for (int i = 0; i < m_candidates.size(); ++i)
        m_candidates[i].localPart.preferred = i == nIndex;
    const TZavFileLocalPart& local = m_versions.at(nIndex).localPart;
    TCommonApp::Instance()->SetDefaultPlayFilePath(local.prefixCode, local.filePath);
    Refresh();
    qDebug() << "UpdateDefaultPlay:" << local.filePath << ":" << local.prefixCode;
}
