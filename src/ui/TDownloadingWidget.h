#pragma once

#include "library/EZavDownloadStatus.h"
#include "ui/TPagedTableWidget.h"

#include <QMap>
#include <QString>

class QComboBox;
class TDownloadingItemWidget;
class TZavDownloadTask;

// The download page's second tab: every goods download, newest first, with its progress, speed,
// state and buttons, "Start all" and "Pause all" for the rows shown, and the number of downloads
// that may run at once (1 to 5, app.ini "ConcurrentDownload").
class TDownloadingWidget : public TPagedTableWidget
{
    Q_OBJECT
public:
    explicit TDownloadingWidget(QWidget* parent = nullptr);

    static QString StateText(int status);
    TDownloadingItemWidget* RowHolder(int row) const { return m_rowItems.value(row); }
    QComboBox* MaxActiveBox() const { return m_maxActive; }

public slots:
    void OnStartAllTasks();
    void OnPauseAllTasks();
    void OnOpenLocalDownloadDir();
    void OnStart(QString goodsId);
    void OnPause(QString goodsId);
    void OnDelete(QString goodsId);
    void OnDownloadCountChanged(int count);
    void OnDownloadStatusChanged(QString goodsId, EZavDownloadStatus status);
    void OnDownloadProgressChanged(QString goodsId, qlonglong bytesDownloaded, qlonglong bytesTotal);
    void OnUpdateItem(QString goodsId);
    void OnMaxActiveChanged(QString strNum);

protected:
    int CountEntries() override;
    void FillPage(int start) override;
    void AppendRow(int row) override;
    void RemovingRow(int row) override;
    void SetColumns() override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildToolBar();
    void FillRow(int row, const TZavDownloadTask* task);
    void ClearRow(int row);

    QComboBox* m_maxActive = nullptr;
    QMap<int, TDownloadingItemWidget*> m_rowItems;
};
