#pragma once

#include "library/TGoodsItemInfo.h"
#include "widgets/TQssWidget.h"

#include <QList>
#include <QPair>
#include <QString>

class QVBoxLayout;
class TPageSelectWidget;

// A goods item in the selection: (local path, goods id); cloud goods have an empty path.
using TGoodsPair = QPair<QString, QString>;
using TGoodsPairList = QList<TGoodsPair>;

// Base of the device page's two goods views: the filter (type and storage masks), the pages of
// the goods library's filtered list, the current page's items, one selection across all pages,
// and the deletion of selected local goods files (asked first, removed on a file-deleting thread).
// A subclass decides how many items fit on a page and how they are drawn and picked.
// The views query the library only while a pen is ready (login status 4 or 5).
class TDeviceGoodsView : public TQssWidget
{
    Q_OBJECT
public:
    explicit TDeviceGoodsView(QWidget* parent = nullptr);

    void SetFilter(int typeMask, int storageMask);
    int TypeMask() const { return m_typeMask; }
    int StorageMask() const { return m_storageMask; }
    // False for an empty page; else whether every item of the page is selected.
    bool IsAllSelected() const;
    void NotifySelectAllChanged();
    TPageSelectWidget* PageSelector() const { return m_pageSelector; }
    const TGoodsPairList& Selection() const { return m_selection; }
    const QList<TGoodsItemInfo>& PageItems() const { return m_pageItems; }
    int LastPageCapacity() const { return m_pageCapacity; }

    virtual void SelectAll() = 0;
    virtual void UnselectAll() = 0;
    virtual bool IsGoodsSelected(const TGoodsPair& pair) const;
    virtual void SetGoodsSelected(const TGoodsPair& pair, bool selected);
    virtual int PageCapacity() = 0;
    virtual void ShowItems(const QList<TGoodsItemInfo>& items) = 0;
    virtual void DeleteGoods(const TGoodsPairList& pairs);

signals:
    void SelectionChanged(TGoodsPairList lstSelectedPathGoodsId);
    void SelectAllChanged(bool selectAll);
    void FileDeleted(QString path, QString goodsId);

public slots:
    virtual void OnSelectGoods(TGoodsPairList lstSelectedPathGoodsId) = 0;
    void DeleteSelected();
    void OnFileDeleted(QString path, QString goodsId);
    void OnDataChanged();
    void OnPageChanged(int page);
    void OnDeleteGoods(TGoodsPairList lstPathGoodsId);
    void OnDeleteFileDone(QList<QPair<QString, bool>> result);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QVBoxLayout* MainLayout() const { return m_mainLayout; }
    QWidget* ContentWidget() const { return m_content; }
    TGoodsPairList& SelectionList() { return m_selection; }
    QList<TGoodsItemInfo>& Items() { return m_pageItems; }
    static TGoodsPair PairOf(const TGoodsItemInfo& item) { return TGoodsPair(item.filePath, item.goodsId); }

private:
    void ShowCurrentPage();

    QVBoxLayout* m_mainLayout = nullptr;
    QWidget* m_content = nullptr;
    TPageSelectWidget* m_pageSelector = nullptr;
    int m_typeMask = 3;
    int m_storageMask = 7;
    int m_pageCapacity = 0;
    TGoodsPairList m_selection;
    QList<TGoodsItemInfo> m_pageItems;
    bool m_skipNextResize = true;
    bool m_firstShow = true;
};
