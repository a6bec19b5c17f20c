/*
 * Loads the filtered goods list page by page for the subclass that draws it, and carries out the
 * deletion of local goods files. A filter change, a library update, a resize or the first show
 * leads to OnDataChanged, which settles page capacity and page count before ShowCurrentPage cuts
 * out the page and hands it to ShowItems. Deletion runs from DeleteSelected through a confirmation
 * to a TFileDeletor thread, whose results come back in OnDeleteFileDone and go out as FileDeleted.
 * The selection outlives page changes and is matched by path and goods id together.
 */
#include "ui/TDeviceGoodsView.h"

#include "app/TCommonApp.h"
#include "app/TFileDeletor.h"
#include "app/TPropertyRegistry.h"
#include "library/TLibraryManagerNew.h"
#include "library/TLoginManager.h"
#include "widgets/TBubbleDialog.h"
#include "widgets/TMessageDialog.h"
#include "widgets/TPageSelectWidget.h"

#include <QDebug>
#include <QVBoxLayout>

namespace {
const QString kGoodsIdProperty = QStringLiteral("goodsId");
} // namespace

TDeviceGoodsView::TDeviceGoodsView(QWidget* parent) : TQssWidget(parent)
{
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(25, 15, 25, 0);
    m_mainLayout->setSpacing(0);
    m_content = new QWidget(this);
    m_pageSelector = new TPageSelectWidget(this);
    m_mainLayout->addWidget(m_content, 1);
    m_mainLayout->addSpacing(20);
    m_mainLayout->addWidget(m_pageSelector);
    connect(TLibraryManagerNew::Instance(), &TLibraryManagerNew::SigUpdated, this, &TDeviceGoodsView::OnDataChanged);
    connect(m_pageSelector, &TPageSelectWidget::PageChanged, this, &TDeviceGoodsView::OnPageChanged);
}

void TDeviceGoodsView::SetFilter(int typeMask, int storageMask)
{
    if (typeMask == m_typeMask && storageMask == m_storageMask)
        return;
    m_typeMask = typeMask;
    m_storageMask = storageMask;
    OnDataChanged();
}

bool TDeviceGoodsView::IsAllSelected() const
{
    // Without this test an empty page would pass the loop and count as fully selected.
    if (m_pageItems.isEmpty())
        return false;
    for (const TGoodsItemInfo& item : m_pageItems) {
        if (!m_selection.contains(PairOf(item)))
            return false;
    }
    return true;
}

void TDeviceGoodsView::NotifySelectAllChanged()
{
    // Two views feed one check box, so the one hidden in the stack stays silent; showEvent reports
    // for it when it comes to the front.
    if (!isHidden())
        emit SelectAllChanged(IsAllSelected());
}

bool TDeviceGoodsView::IsGoodsSelected(const TGoodsPair& pair) const
{
    return m_selection.contains(pair);
}

// Adds a pair at most once, so no duplicates arise here, and emits no SelectionChanged.
void TDeviceGoodsView::SetGoodsSelected(const TGoodsPair& pair, bool selected)
{
    if (!selected)
        m_selection.removeAll(pair);
    else if (!m_selection.contains(pair))
        m_selection.append(pair);
}

void TDeviceGoodsView::DeleteGoods(const TGoodsPairList& pairs)
{
    OnDeleteGoods(pairs);
}

void TDeviceGoodsView::OnDataChanged()
{
    m_pageCapacity = PageCapacity();
    if (m_pageCapacity < 1) {
        qWarning() << "TDeviceGoodsView::OnDataChanged"
                   << "mnPageCapacity <= 0";
        return;
    }
    const ELoginStatus status = TLoginManager::Instance()->GetLoginStatus();
    if (status != LoginAnonymousPen && status != LoginAccountPen)
        return;
    const int count = TLibraryManagerNew::Instance()->QueryGoodsItemCount(m_storageMask, m_typeMask, m_typeMask);
    // A negative count leaves the selector and the page on show as they are.
    if (count < 0)
        return;
    const int pages = TCommonApp::CalcPageCount(count, m_pageCapacity);
    if (pages != m_pageSelector->GetPageCount()) {
        // The selector's own report of a lowered page is not followed: the page shows once, below.
        disconnect(m_pageSelector, &TPageSelectWidget::PageChanged, this, &TDeviceGoodsView::OnPageChanged);
        m_pageSelector->SetPageCount(pages);
        connect(m_pageSelector, &TPageSelectWidget::PageChanged, this, &TDeviceGoodsView::OnPageChanged);
    }
    ShowCurrentPage();
}

void TDeviceGoodsView::OnPageChanged(int page)
{
    Q_UNUSED(page)
    ShowCurrentPage();
}

void TDeviceGoodsView::ShowCurrentPage()
{
    QList<TGoodsItemInfo> all;
    TLibraryManagerNew::Instance()->QueryGoodsItemInfo(all, m_storageMask, m_typeMask, m_typeMask);
    m_pageItems.clear();
    // Pages count from 1: with a capacity of 12, page 3 starts at index 24 and ends at 35. The
    // list is queried separately from the count, so the loop also stops at the list's real end.
    const int first = m_pageCapacity * (m_pageSelector->GetCurrentPage() - 1);
    for (int i = 0; i < m_pageCapacity && first + i < all.size(); ++i)
        m_pageItems.append(all.at(first + i));
    ShowItems(m_pageItems);
    NotifySelectAllChanged();
}

void TDeviceGoodsView::DeleteSelected()
{
    // The delete buttons are wired to both views; without this test one click would ask and delete
    // twice.
    if (isHidden())
        return;
    if (m_selection.isEmpty()) {
        TBubbleDialog::ShowFailure(tr("Please select goods"), this);
        return;
    }
    TGoodsPairList collected;
    // Only the current page is searched, so selected goods on other pages are not deleted.
    for (const TGoodsItemInfo& item : qAsConst(m_pageItems)) {
        const TGoodsPair pair = PairOf(item);
        if (!m_selection.contains(pair))
            continue;
        // One selected cloud item stops the whole deletion, including local items already
        // collected.
        if (pair.first.isEmpty()) {
            TBubbleDialog::ShowFailure(tr("Cannot delete cloud goods"), this);
            return;
        }
        collected.append(pair);
    }
    if (!collected.isEmpty())
        OnDeleteGoods(collected);
}

void TDeviceGoodsView::OnDeleteGoods(TGoodsPairList lstPathGoodsId)
{
    TMessageDialog question(tr("Sure to delete?"), tr("Prompt"), this,
                            TMessageDialog::ButtonClose | TMessageDialog::ButtonOk | TMessageDialog::ButtonCancel);
    if (question.ShowResult() != TMessageDialog::ResultOk)
        return;
    QStringList files;
    TPropertyRegistry* registry = TPropertyRegistry::Instance();
    for (const TGoodsPair& pair : qAsConst(lstPathGoodsId)) {
        // DeleteGoods gets here without DeleteSelected's check, so cloud pairs are dropped again.
        if (pair.first.isEmpty())
            continue;
        files.append(pair.first);
        // The thread reports only path and success, so the goods id waits in the registry under
        // its path until OnDeleteFileDone reads it.
        registry->AddKey(pair.first);
        registry->SetProperty(pair.first, kGoodsIdProperty, pair.second);
    }
    if (files.isEmpty())
        return;
    auto* deletor = new TFileDeletor(files, this);
    connect(deletor, &TFileDeletor::SigDeleteFileDone, this, &TDeviceGoodsView::OnDeleteFileDone);
    deletor->start(QThread::InheritPriority);
}

void TDeviceGoodsView::OnDeleteFileDone(QList<QPair<QString, bool>> result)
{
    TPropertyRegistry* registry = TPropertyRegistry::Instance();
    for (const auto& entry : qAsConst(result)) {
        // The id must be read before RemoveKey drops it. The key goes for failed files too, but
        // only a deleted file with a known id is announced.
        const QString goodsId = registry->GetProperty(entry.first, kGoodsIdProperty).toString();
        registry->RemoveKey(entry.first);
        if (entry.second && !entry.first.isEmpty() && !goodsId.isEmpty())
            emit FileDeleted(entry.first, goodsId);
    }
    if (auto* deletor = qobject_cast<TFileDeletor*>(sender())) {
        // wait() lets the thread's run() end first, since a QThread must not be destroyed while it
        // is still running.
        deletor->quit();
        deletor->wait();
        deletor->deleteLater();
    }
}

void TDeviceGoodsView::OnFileDeleted(QString path, QString goodsId)
{
    m_selection.removeAll(TGoodsPair(path, goodsId));
}

void TDeviceGoodsView::resizeEvent(QResizeEvent* event)
{
    TQssWidget::resizeEvent(event);
    // The first resize is passed over because the first show loads the data itself.
    if (m_skipNextResize) {
        m_skipNextResize = false;
        return;
    }
    OnDataChanged();
}

void TDeviceGoodsView::showEvent(QShowEvent* event)
{
    TQssWidget::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        OnDataChanged();
        return;
    }
    NotifySelectAllChanged();
}
