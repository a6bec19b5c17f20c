#pragma once

#include "library/TGoodsItemInfo.h"
#include "widgets/TQssWidget.h"

#include <QPair>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

// One 180 x 250 cell of the device page's icon grid: cover, name, publisher and type logo of one
// goods item, a download button for cloud goods and a delete button for local goods. A click
// (released inside the cell, 5 pixels off its border) toggles the selection.
class TDeviceGoodsIconWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TDeviceGoodsIconWidget(QWidget* parent = nullptr);

    void SetItem(const TGoodsItemInfo& item);
    const TGoodsItemInfo& Item() const { return m_item; }
    void Select(bool selected);
    bool IsSelected() const { return m_selected; }
    QPair<QString, QString> GetPathGoodsId() const { return qMakePair(m_item.filePath, m_item.goodsId); }
    void SetCover(const QString& imagePath);

    QLabel* CoverLabel() const { return m_cover; }
    QTextEdit* NameView() const { return m_name; }
    QLabel* PublisherLabel() const { return m_publisher; }
    QWidget* ZavLogo() const { return m_zavLogo; }
    QWidget* ZozuLogo() const { return m_zozuLogo; }
    QPushButton* CloudDownloadButton() const { return m_download; }
    QPushButton* DeleteButton() const { return m_delete; }

signals:
    void SelectChanged(TDeviceGoodsIconWidget* sender, bool select);
    void Delete(TDeviceGoodsIconWidget* sender);
    void DownloadGoods(QString goodsId);

public slots:
    void OnThumbnailDownloadFinished(QString url);
    void OnCloudDownloadButtonClicked();
    void OnDeleteButtonClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void BuildTexts();
    QWidget* PlacedChild(const QString& name, const QRect& geometry);
    QPushButton* PlacedButton(const QString& name);
    void ShowDefaultCover();

    bool m_selected = false;
    bool m_pressed = false;
    TGoodsItemInfo m_item;
    QLabel* m_cover = nullptr;
    QTextEdit* m_name = nullptr;
    QLabel* m_publisher = nullptr;
    QWidget* m_zavLogo = nullptr;
    QWidget* m_zozuLogo = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_delete = nullptr;
    QWidget* m_overlay = nullptr;
};
