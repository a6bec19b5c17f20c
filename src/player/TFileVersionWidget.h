#pragma once

#include "content/records/TZavCode.h"
#include "content/records/TZavFileInfo.h"
#include "content/records/TZavGoodsInfo.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QPushButton;
class TVersionIconView;
class TZavCodeSearcher;

// The player page's "Version choice" strip: the versions of the goods that hold the code being
// played, the local candidates first, then the shop's goods for the code that no candidate
// covers, as cards in a row scrolled by two buttons. Only the records of the current code's
// shop search take part; each arriving record updates its own card. GUI thread only.
class TFileVersionWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TFileVersionWidget(QWidget* parent = nullptr);

    void SetInfo(const QList<TZavFileInfo>& files, const TZavCode& code);

    QList<TZavFileInfo> Files() const { return m_candidates; }
    TZavCode Code() const { return m_code; }
    QList<TZavFileInfo> Versions() const { return m_versions; }
    QList<TVersionIconView*> Cards() const { return m_cards; }
    int FirstShown() const { return m_first; }
    int Slots() const { return int(m_slots); }
    QPushButton* LeftButton() const { return m_left; }
    QPushButton* RightButton() const { return m_right; }

public slots:
    void OnRightMove();
    void OnLifeMove();
    void OnClicked(int nIndex);
    void OnGetGoodsList(bool ok, QStringList GoodsList);
    void OnGoodsInfoUpdated(QList<TZavGoodsInfo> lstGoodsInfo);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void Refresh();
    void Merge();
    static TZavFileInfo ShopVersion(const TZavGoodsInfo& record);

    QPushButton* m_left = nullptr;
    QWidget* m_area = nullptr;
    QPushButton* m_right = nullptr;
    QList<TVersionIconView*> m_cards;
    QList<TZavFileInfo> m_candidates;
    // The current search's shop records by goods id; only these become shop versions.
    QMap<QString, TZavGoodsInfo> m_records;
    QList<TZavFileInfo> m_versions;
    TZavCode m_code;
    QPointer<TZavCodeSearcher> m_searcher;
    unsigned m_slots = 0;
    unsigned m_gap = 0;
    int m_first = 0;
};
