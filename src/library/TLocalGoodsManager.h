#pragma once

#include "content/records/TLocalGoodsInfo.h"
#include "library/TLocalGoodsList.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class TDirMonitor;
class TGoodsInfoSource;
class TParseThread;

// The local goods list: every goods file in the watched folders of the computer and the pen.
// One directory monitor per folder reports files; the parse thread reads their descriptions;
// the record gets its goods id and, when known, the shop's goods record. GUI thread, except
// the queries, which any thread may call.
class TLocalGoodsManager : public QObject
{
    Q_OBJECT
public:
    using TFilter = TLocalGoodsList::TFilter;
    using TOrder = TLocalGoodsList::TOrder;
    using TDownloadedFileTest = std::function<bool(const QString&)>;

    TLocalGoodsManager();
    ~TLocalGoodsManager() override;

    static TLocalGoodsManager* Instance();
    // Stops the monitors and the parse thread and deletes the instance.
    static void Shutdown();

    // Not owned; null restores the default, which answers only the goods id.
    void SetGoodsInfoSource(TGoodsInfoSource* source);
    // Whether a goods download of this run wrote the file; false by default.
    void SetDownloadedFileTest(const TDownloadedFileTest& test);

    // False for a relative path, a missing folder or one already watched.
    bool AddMonitorDir(const QString& dirPath, const QStringList& nameFilters, bool recursive);
    void RemoveAllMonitors();
    QStringList GetMonitorDirs() const { return m_monitors.keys(); }

    int GetGoodsFileCount(const QString& goodsId) const;
    int QueryLocalGoodsInfo(QList<TLocalGoodsInfo>& result, const TFilter& filter, const TOrder& order) const;
    int CountLocalGoods(const TFilter& filter) const;
    int GetLocalGoodsIds(QStringList& goodsIds, const TFilter& filter) const;

signals:
    void SigUpdated();

public slots:
    void OnFileAdded(QString filePath);
    void OnParseFileDone(QString filePath, bool ok);
    void OnFileDeleted(QString filePath);
    void OnGoodsInfoUpdated(TZavGoodsInfo goodsInfo);

private:
    struct TPendingParse {
        TLocalGoodsInfo info;
        bool cancelled = false; // the file was deleted or its monitor removed meanwhile
        bool again = false;     // reported anew after the cancel: parse once more
    };

    void StartParse(const QString& filePath, TPendingParse& pending);
    void ListParsed(TLocalGoodsInfo& info);
    QString FindGoodsId(const TLocalGoodsInfo& info) const;
    void ForgetWaiting(const QString& filePath);
    void StopMonitors();

    QMap<QString, TDirMonitor*> m_monitors;
    int m_monitorEpoch = 0; // counts the removals of all monitors
    TLocalGoodsList m_localGoods;
    // Goods id to the listed files still waiting for the shop's record.
    QMap<QString, QStringList> m_waitingGoods;
    // Files being parsed. The parse thread writes into info by address, so an entry must keep
    // its address from StartParseFile until its SigParseFileDone has been handled here: only
    // OnParseFileDone erases entries, and std::map never moves its nodes.
    std::map<QString, TPendingParse> m_parsing;
    TParseThread* m_parseThread = nullptr;
    TGoodsInfoSource* m_defaultSource = nullptr;
    QPointer<TGoodsInfoSource> m_source;
    TDownloadedFileTest m_downloadedFileTest;
};
