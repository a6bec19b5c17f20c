#pragma once

#include "ui/TDeviceGoodsView.h"

#include <QList>

class TDeviceGoodsIconWidget;

// The device page's icon mode: as many 180 x 250 cells as fit into the content area, the spare
// room spread between them. Cells are pooled: they are made when the grid grows and kept, so a
// page change only refills them.
class TDeviceGoodsIconView : public TDeviceGoodsView
{
    Q_OBJECT
public:
    explicit TDeviceGoodsIconView(QWidget* parent = nullptr);

    void SelectAll() override;
    void UnselectAll() override;
    int PageCapacity() override;
    void ShowItems(const QList<TGoodsItemInfo>& items) override;

    int RowCount() const { return m_rows; }
    int ColumnCount() const { return m_columns; }
    // The pooled cells, row by row.
    QList<TDeviceGoodsIconWidget*> Cells() const;

public slots:
    void OnSelectGoods(TGoodsPairList lstSelectedPathGoodsId) override;
    void OnItemSelectChanged(TDeviceGoodsIconWidget* sender, bool selected);
    void OnDeleteItem(TDeviceGoodsIconWidget* sender);
    void OnDownloadGoods(QString goodsId);

private:
    void GrowPool();
    TDeviceGoodsIconWidget* NewCell();
    void SelectShown(bool selected);

    QList<QList<TDeviceGoodsIconWidget*>> m_pool;
    int m_rows = 0;
    int m_columns = 0;
};
