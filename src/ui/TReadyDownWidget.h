#pragma once

#include "library/TCloudGoodsInfo.h"
#include "ui/TPagedTableWidget.h"

#include <QList>

#include <QMap>
#include <QString>

#include <chrono>

namespace platform {
class TClock;
}

// The download page's first tab: the goods the account bought that are neither on this computer
// or the pen nor being downloaded, each with its add button, newest first. The first show of the
// run asks for the account's records again, and so does a later show more than 10 s after that.
class TReadyDownWidget : public TPagedTableWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshAfter{10000};

    explicit TReadyDownWidget(QWidget* parent = nullptr);

    QString RowGoodsId(int row) const { return m_rowGoods.value(row); }

    // Tests only: the clock of the refresh rule (null: the real one) and a fresh first show.
    static void SetClockForTests(platform::TClock* clock);
    static void ResetFirstShowForTests();

public slots:
    void OnAddAll();
    void OnAddClicked();
    void OnAddDownload(QString goodsId, bool update);

protected:
    int CountEntries() override;
    void FillPage(int start) override;
    void AppendRow(int row) override;
    void SetColumns() override;
    void showEvent(QShowEvent* event) override;

private:
    void Add(const QString& goodsId);
    std::chrono::milliseconds Now() const;

    QMap<int, QString> m_rowGoods;
    // Queried by the count, used by the fill right after it.
    QList<TCloudGoodsInfo> m_goods;
    bool m_goodsFresh = false;
    bool m_refreshStarted = false;
    std::chrono::milliseconds m_refreshStart{0};
};
