#pragma once

#include "device/EDeviceStatus.h"
#include "widgets/TStackedChildWidget.h"

#include <QtGlobal>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TDeviceGoodsIconView;
class TDeviceGoodsTableView;

// The page "devicemgr": the ready pen's brand, model and how full its drive is, a tool bar that
// filters the goods, selects the page's goods, deletes the selected local goods and switches
// between the icon grid and the table. Both views are kept in step: one selection, one filter,
// and a deletion in either cleans both.
class TDeviceWidget : public TStackedChildWidget
{
    Q_OBJECT
public:
    explicit TDeviceWidget(QWidget* parent = nullptr);

    void Load(const QUrl& url) override;
    void Enter() override {}

    // The storage bar's value and text for (free, total) bytes; a size not above 0 counts as 0.
    static int StoragePercent(qint64 available, qint64 total);
    static QString StorageText(qint64 available, qint64 total);

    TDeviceGoodsIconView* IconView() const { return m_iconView; }
    TDeviceGoodsTableView* TableView() const { return m_tableView; }
    QStackedWidget* Views() const { return m_views; }
    QComboBox* FileTypeBox() const { return m_typeBox; }
    QComboBox* StorageBox() const { return m_storageBox; }
    QCheckBox* SelectAllBox() const { return m_selectAll; }
    QPushButton* DeleteIconButton() const { return m_deleteIcon; }
    QPushButton* DeleteTextButton() const { return m_deleteText; }
    QPushButton* IconModeButton() const { return m_iconMode; }
    QPushButton* ListModeButton() const { return m_listMode; }
    QLabel* BrandLabel() const { return m_brand; }
    QLabel* ModelLabel() const { return m_model; }
    QProgressBar* StorageBar() const { return m_storageBar; }
    QLabel* StorageLabel() const { return m_storageText; }

public slots:
    void OnDeviceStatusChanged(EDeviceStatus status);
    void OnFilterChanged();
    void OnIconModeButtonClicked();
    void OnListModeButtonClicked();
    void OnSelectAllStatusChanged(int status);
    void OnSelectAllChanged(bool selectAll);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildHeader();
    QWidget* BuildToolBar();
    QHBoxLayout* BarRow(QWidget* bar, int height, int topMargin);
    QComboBox* NewFilterBox(const QStringList& items, QWidget* parent);
    QPushButton* NewButton(const QString& name, const QString& text, QWidget* parent);
    void ConnectViews();
    void UpdateDeviceInfo();
    void ShowStorage(qint64 available, qint64 total);

    QLabel* m_brand = nullptr;
    QLabel* m_model = nullptr;
    QProgressBar* m_storageBar = nullptr;
    QLabel* m_storageText = nullptr;
    QComboBox* m_typeBox = nullptr;
    QComboBox* m_storageBox = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QPushButton* m_deleteIcon = nullptr;
    QPushButton* m_deleteText = nullptr;
    QPushButton* m_iconMode = nullptr;
    QPushButton* m_listMode = nullptr;
    QStackedWidget* m_views = nullptr;
    TDeviceGoodsIconView* m_iconView = nullptr;
    TDeviceGoodsTableView* m_tableView = nullptr;
};
