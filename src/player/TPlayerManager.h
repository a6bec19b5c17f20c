#pragma once

#include "content/records/TLocalGoodsInfo.h"
#include "content/records/TZavCode.h"
#include "content/records/TZavFileInfo.h"
#include "libzavx-universal/LibZOZU.h"
#include "platform/FileIdentity.h"
#include "player/EPlayStatus.h"
#include "player/TGoodsInfoParam.h"
#include "player/TPlayerInfo.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTime>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class MediaServerLibrary;
class QEventLoop;
class QThread;
class TZAVDigitalFileReader;

// Turns a printed code into a play list on its own thread, one code at a time: the local files
// that hold the code (goods library), in play order, each opened with its reader and resolved by
// libmediavault until one gives streams; then the play list, the play status and a usage record.
// Codes that come while a play waits for the player page are refused as busy. Every wait of a
// play is bounded and ended by CloseAll and Shutdown.
class TPlayerManager : public QObject
{
    Q_OBJECT
public:
    // What the manager depends on, replaceable for tests.
    struct TSettings {
        // The local goods that hold a code, newest first.
        std::function<QList<TLocalGoodsInfo>(const TZavCode&)> candidates;
        // Null: the process-wide binding of libmediavault.
        MediaServerLibrary* library = nullptr;
        bool useDefaultLibrary = true;
        int pauseMs = 2000;           // after every play, codes queued meanwhile wait
        int pageTimeoutMs = 10000;    // for the player page's answer to status 0
        int finishWaitMs = 200;       // for a quick finish before the streams are released
        std::function<QTime()> clock; // the play key's time
    };

    static TPlayerManager* Instance();
    // Ends waits and the thread, closes the open container and unloads libmediavault; before the
    // goods library and the device manager go.
    static void Shutdown();
    // Queues the code's play on the manager's thread and returns at once.
    static void PlayZavCode(const TZavCode& code);
    static QString StatusText(EPlayStatus status);

    explicit TPlayerManager(TSettings settings);
    ~TPlayerManager() override;

    // The play of one candidate: true with result 0 when a play list was sent.
    bool PlayZavFile(const QString& path, const TZavCode& code, int* result);
    void OrderCandidates(QList<TZavFileInfo>& list, const QString& defaultPath, int version) const;
    void CloseFile();
    // From the GUI thread: ends a running play's waits, closes the open container on the manager's
    // thread (after the play) within about a second, and emits SigCloseAll here.
    bool CloseAll();
    // Whether a play is running: a code queued now is refused as busy.
    bool IsPlaying() const { return m_playing.load(); }
    // Stops the thread within timeoutMs; the open container is closed.
    void Stop(int timeoutMs);

signals:
    void SigPlayZavCode(TZavCode zavCode);
    void PlayStatusChanged(EPlayStatus status);
    void SigPlayListUrl(QList<TPlayerInfo> lstInfo);
    void SigSetInfo(QList<TZavFileInfo> lisFileInfo, TZavCode code);
    void SigWidgetChanged();
    void SigPlayMediaFinish();
    void SigCloseAll();
    void SigPlayUrl(QString url, QString ePlayType, qlonglong size, QString zavFileName, bool bIsHotArea,
                    THotAreaPageNode HotAreaPageNode, QString zavcode);
    void SigPlayUrl(QString url, QString ePlayType, qlonglong size, QString zavFileName, bool bIsHotArea,
                    THotAreaPageNode HotAreaPageNode);
    void SigPlayUrl(QString url, QString ePlayType, qlonglong size, QString zavFileName, bool bIsHotArea);
    void SigPlayUrl(QString url, QString ePlayType, qlonglong size, QString zavFileName);
    void SigPlayUrl(QString url, QString ePlayType, qlonglong size);
    void SigPlayUrl(QString url, QString ePlayType);

public slots:
    void OnPlayZavCode(TZavCode code);
    void OnPlayMediaFinish();
    void OnPlayMediaFailed();
    // Clears the chosen mark of the candidates that hold one of the goods; on the manager's thread.
    void OnGetGoodsInfoParam(int nId, QList<TGoodsInfoParam> goodsInfoParamList);

public:
    // The current code's candidates; read on the manager's thread.
    QList<TZavFileInfo> Candidates() const { return m_candidates; }

private:
    void ClearSelected(const QList<TGoodsInfoParam>& goods);
    MediaServerLibrary* Library() const;
    bool OpenContainer(const QString& path, int* result);
    bool ResolveCode(const QString& path, const TZavCode& code, int* result);
    QList<TPlayerInfo> BuildPlayList(const StreamInfo* infos, int count, const QString& path, const TZavCode& code);
    // Calls started, then runs a local loop until signal arrives, timeoutMs pass or the play is
    // ended; false when it was ended.
    template <typename TSignal>
    bool WaitFor(TSignal signal, int timeoutMs, bool* timedOut, const std::function<void()>& started);
    void RecordPlay(const TZavCode& code, bool played);
    // Ends the play record of the media on show; one whose record is not begun yet keeps it.
    void EndMediaRecord(const QString& result);
    void Pause();
    bool Aborted() const { return m_abortGeneration.load() != m_playGeneration; }
    void EndWaits();
    void OnCloseRequested();

    TSettings m_settings;
    QThread* m_thread = nullptr;
    QMutex m_playLock;
    QList<TZavFileInfo> m_candidates;
    TZavFileInfo m_currentFile;
    platform::TFileIdentity m_currentIdentity;
    TZAVDigitalFileReader* m_reader = nullptr;
    int m_lastCategory = 0;
    QString m_playKey;
    // Between the play list going out and the play's record: a result that came meanwhile.
    bool m_listOut = false;
    QString m_earlyResult;
    // A candidate of this play was a damaged file.
    bool m_damagedMet = false;

    // Ending the waits of a play from other threads.
    std::atomic<unsigned> m_abortGeneration{0};
    std::atomic<bool> m_playing{false};
    unsigned m_playGeneration = 0;
    std::mutex m_waitMutex;
    std::condition_variable m_pauseWake;
    QPointer<QEventLoop> m_loop;
    bool m_closePending = false;
    QList<TGoodsInfoParam> m_pendingGoodsParams; // come during a play, applied after it
};
