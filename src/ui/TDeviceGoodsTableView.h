#pragma once

#include "ui/TDeviceGoodsView.h"

#include <QItemSelection>

class QTableWidget;

// The device page's list mode: the current page as rows of a six-column table whose first cell
// carries a check box. Row selection, the check boxes and the shared selection follow each other.
class TDeviceGoodsTableView : public TDeviceGoodsView
{
    Q_OBJECT
public:
    explicit TDeviceGoodsTableView(QWidget* parent = nullptr);

    void SelectAll() override;
    void UnselectAll() override;
    int PageCapacity() override;
    void ShowItems(const QList<TGoodsItemInfo>& items) override;

    QTableWidget* Table() const { return m_table; }

public slots:
    void OnSelectGoods(TGoodsPairList lstSelectedPathGoodsId) override;
    void OnModelSelectionChanged(TGoodsPairList lstSelected, TGoodsPairList lstDeselected);
    void OnSelectionChanged(QItemSelection selected, QItemSelection deselected);
    void OnCellChanged(int row, int column);

private:
    void SetupTable();
    void FitColumns();
    void FillRow(int row, const TGoodsItemInfo& item, bool selected);
    void SelectRow(int row, bool selected);
    void MarkRows(const QItemSelection& ranges, bool checked, TGoodsPairList* pairs);

    QTableWidget* m_table = nullptr;
};
