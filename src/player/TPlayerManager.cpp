/*
 * Plays a code on a thread of its own: OnPlayZavCode fetches and orders the candidate files and
 * tries each with PlayZavFile until one opens, resolves the code and yields a play list for the
 * page. Waits for the page run in local event loops, so other slots can arrive in the middle of a
 * play. They find m_playLock taken and leave their work in m_closePending or m_pendingGoodsParams
 * for the end of the play. EndWaits breaks the waits from another thread.
 */
#include "player/TPlayerManager.h"

#include "app/TCommonApp.h"
#include "app/TInstanceHolder.h"
#include "content/EMediaCategory.h"
#include "content/MediaServerLibrary.h"
#include "content/TZAVDigitalFileManager.h"
#include "content/TZAVDigitalFileReader.h"
#include "content/TZavReader.h"
#include "device/TDeviceManager.h"
#include "library/TLibraryManagerNew.h"
#include "library/TUserRecordManager.h"
#include "player/TCandidateOrder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

TInstanceHolder<TPlayerManager> g_instance;
// libmediavault's error of a container that does not parse.
constexpr int kInvalidMediaError = 259;
// How long a shut-down or CloseAll waits for the manager's thread.
constexpr int kStopWaitMs = 1000;
// libmediavault's attach of a container, run on a helper thread while the program reads the same
// file with its own reader: the two share no state, and the library is not called otherwise until
// the helper is joined. Not beside, or when no thread can be started, Wait() attaches there and
// then.
class TAttachBeside
{
public:
    TAttachBeside(MediaServerLibrary* library, QByteArray path, bool beside)
        : m_library(library), m_path(std::move(path))
    {
        // m_pending stays true on this way out, which leaves the attach to Wait().
        if (!m_library || !beside)
            return;
        try {
            // If the thread cannot be started, the constructor throws before m_pending is cleared,
            // and Wait() attaches on the calling thread instead.
            m_thread = std::thread([this] { m_attached = m_library->AttachFile(m_path); });
            m_pending = false;
        } catch (const std::system_error&) {
        }
    }
    // The helper uses this object's members, and destroying a std::thread that is still joinable
    // ends the program, so the join must come first.
    ~TAttachBeside() { Abandon(); }
    TAttachBeside(const TAttachBeside&) = delete;
    TAttachBeside& operator=(const TAttachBeside&) = delete;

    // Whether the library attached the file; the attach has ended when this returns.
    bool Wait()
    {
        // Joins a helper if there is one; the attach below then runs only when no helper took it
        // on. A second call finds m_pending false and returns the same answer.
        Abandon();
        if (m_pending && m_library)
            m_attached = m_library->AttachFile(m_path);
        m_pending = false;
        return m_attached;
    }
    // Whether the attach under way, if there is one, attached the file; none is begun here.
    bool Abandon()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_attached;
    }

private:
    MediaServerLibrary* m_library;
    const QByteArray m_path;
    // Started in the constructor's body, when the two flags declared below already have their
    // first values.
    std::thread m_thread;
    // Written by the helper and read after the join, so a plain bool is enough.
    bool m_attached = false;
    bool m_pending = true; // no helper took the attach on
};

// Registered during static initialisation, because a queued signal can carry only argument types
// that Qt knows by name.
const int kMetaTypes[] = {qRegisterMetaType<TZavCode>("TZavCode"),
                          qRegisterMetaType<QList<TGoodsInfoParam>>("QList<TGoodsInfoParam>"),
                          qRegisterMetaType<EPlayStatus>("EPlayStatus"),
                          qRegisterMetaType<THotAreaPageNode>("THotAreaPageNode"),
                          qRegisterMetaType<TPlayerInfo>("TPlayerInfo"),
                          qRegisterMetaType<QList<TPlayerInfo>>("QList<TPlayerInfo>"),
                          qRegisterMetaType<TZavFileInfo>("TZavFileInfo"),
                          qRegisterMetaType<QList<TZavFileInfo>>("QList<TZavFileInfo>")};

// A text field of a stream record, which may fill its field without a closing zero.
QString FieldText(const char* field, std::size_t size)
{
    // strnlen stops at the field's size, so a field filled to its last byte is read whole and not
    // beyond.
    return QString::fromUtf8(field, static_cast<int>(strnlen(field, size)));
}

QString ErrorLine(MediaServerLibrary* library)
{
    const char* text = library ? library->GetErrorString() : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

// The empty path marks that no container is open: CloseFile then has nothing to detach.
TZavFileInfo EmptyCurrentFile()
{
    TZavFileInfo info;
    info.storage = 7;
    return info;
}

} // namespace

TPlayerManager* TPlayerManager::Instance()
{
    return g_instance.Get([] {
        // The goods library is made here, on the GUI thread; the player thread only queries it.
        TLibraryManagerNew::Instance();
        TSettings settings;
        settings.candidates = [](const TZavCode& code) {
            QList<TLocalGoodsInfo> found;
            TLibraryManagerNew::Instance()->QueryLocalGoodsInfo(found, code);
            return found;
        };
        return new TPlayerManager(std::move(settings));
    });
}

void TPlayerManager::Shutdown()
{
    // The manager goes first, because its destructor may still close a container through the
    // library.
    g_instance.Reset();
    MediaServerLibrary::Shutdown();
}

void TPlayerManager::PlayZavCode(const TZavCode& code)
{
    // The manager lives in its own thread, so a call from another thread is queued there and
    // returns at once. Invoking the signal there leads on to OnPlayZavCode.
    QMetaObject::invokeMethod(Instance(), "SigPlayZavCode", Q_ARG(TZavCode, code));
}

// A status without a case here, such as DamagedFile, gives an empty text.
QString TPlayerManager::StatusText(EPlayStatus status)
{
    switch (status) {
    case FileNotFound:
        return tr("File not found");
    case InvalidPlayFile:
        return tr("Invalid play file");
    case ContentLoadingFailed:
        return tr("Content loading failed");
    case InvalidContent:
        return tr("Invalid content");
    default:
        return QString();
    }
}

TPlayerManager::TPlayerManager(TSettings settings) : m_settings(std::move(settings)), m_currentFile(EmptyCurrentFile())
{
    (void)kMetaTypes;
    // RecordPlay calls the clock without a test, so there must be one from here on.
    if (!m_settings.clock)
        m_settings.clock = [] { return QTime::currentTime(); };
    Library();
    // Made here on the GUI thread; the player thread only reads them.
    TDeviceManager* devices = TDeviceManager::Instance();
    // The pen gone, its books are let go: an open handle would keep the directory monitor from
    // taking them up again when the pen comes back (and holds a drive that is being pulled).
    connect(devices, &TDeviceManager::DeviceStatusChanged, this, [this](EDeviceStatus status) {
        // The manager is the context object of this connection, so a status change on another
        // thread is handled on the manager's thread.
        if (status == DeviceDisconnected)
            OnCloseRequested();
    });
    TUserRecordManager::Instance();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("TPlayerManager"));
    TZAVDigitalFileManager::Instance();
    connect(this, &TPlayerManager::SigPlayZavCode, this, &TPlayerManager::OnPlayZavCode);
    // Qt chooses between a direct and a queued call when a signal is emitted, so the connections
    // made above follow the manager to its new thread.
    moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

TPlayerManager::~TPlayerManager()
{
    Stop(kStopWaitMs);
    emit SigCloseAll();
}

// Null when the library is not loaded or none is configured, so callers have to test the result. A
// library given in the settings goes before the default one.
MediaServerLibrary* TPlayerManager::Library() const
{
    if (m_settings.library)
        return m_settings.library->Loaded() ? m_settings.library : nullptr;
    return m_settings.useDefaultLibrary ? MediaServerLibrary::Instance() : nullptr;
}

void TPlayerManager::Stop(int timeoutMs)
{
    if (!m_thread)
        return;
    // Waits are broken first: a play in a local loop or in Pause would otherwise hold the thread
    // until its own time runs out.
    EndWaits();
    m_thread->quit();
    // After a timeout the thread may still be using the container, so neither is touched. m_thread
    // stays set, and another Stop can try again.
    if (!m_thread->wait(static_cast<unsigned long>(timeoutMs))) {
        qWarning() << "TPlayerManager::Stop"
                   << "the player thread did not stop";
        return;
    }
    delete m_thread;
    m_thread = nullptr;
    // The thread is gone: the container can be closed from here.
    CloseFile();
}

void TPlayerManager::EndWaits()
{
    // Raised before the mutex is taken. WaitFor checks for an abort under the same mutex before it
    // publishes its loop, so either it sees the new value or the loop is found below.
    ++m_abortGeneration;
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_pauseWake.notify_all();
    // Queued, because the loop may be published but not yet running: a direct quit before exec
    // would have no effect.
    if (m_loop)
        QMetaObject::invokeMethod(m_loop.data(), "quit", Qt::QueuedConnection);
}

// Not for the manager's own thread: the queued request could not run there while this function
// sleeps. Returns true on every path.
bool TPlayerManager::CloseAll()
{
    EndWaits();
    if (m_thread && m_thread->isRunning()) {
        // Closed on the manager's thread, after a play that is still unwinding.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The flag is shared with the lambda, which may still run after this function has given up
        // waiting.
        QMetaObject::invokeMethod(
            this,
            [this, done] {
                // Within a play's local loop this only sets m_closePending, so done means that the
                // request was taken; the file is closed when the play ends.
                OnCloseRequested();
                *done = true;
            },
            Qt::QueuedConnection);
        QElapsedTimer waited;
        waited.start();
        while (!*done && waited.elapsed() < kStopWaitMs)
            QThread::msleep(5);
        if (!*done)
            qWarning() << "TPlayerManager::CloseAll"
                       << "the player thread did not answer";
    }
    emit SigCloseAll();
    return true;
}

void TPlayerManager::OnCloseRequested()
{
    // The lock fails on the manager's own thread too, when this slot is delivered inside a play's
    // loop. Waiting for it there would block for good.
    if (!m_playLock.tryLock()) {
        // Inside a play's local loop: the play closes when it ends.
        m_closePending = true;
        return;
    }
    CloseFile();
    m_playLock.unlock();
}

void TPlayerManager::OnPlayZavCode(TZavCode code)
{
    qInfo() << "TPlayerManager::OnPlayZavCode"
            << "enter";
    // A code delivered inside a play's local loop is refused here as busy. One that arrives during
    // Pause stays in the queue, because Pause handles no events.
    if (!m_playLock.tryLock()) {
        qWarning() << "TPlayerManager::OnPlayZavCode"
                   << "!!!!!!!!!!!!!!!!!!!!play thread is locked";
        emit PlayStatusChanged(PlayerBusy);
        qInfo() << "TPlayerManager::OnPlayZavCode"
                << "leave";
        return;
    }
    m_playing = true;
    m_damagedMet = false;
    // Taken at the start, so that an EndWaits from before this play does not abort it and a later
    // one does.
    m_playGeneration = m_abortGeneration.load();
    m_candidates.clear();
    const QList<TLocalGoodsInfo> goods = m_settings.candidates ? m_settings.candidates(code) : QList<TLocalGoodsInfo>();
    for (const TLocalGoodsInfo& info : goods)
        m_candidates.append(info.ToFileInfo());
    if (m_candidates.isEmpty()) {
        qDebug() << "QueryGoodsInfo returns empty";
        emit PlayStatusChanged(FileNotFound);
    } else {
        TCommonApp* store = TCommonApp::Instance();
        // 0 means that no version is asked for: the filter in the loop below is then off.
        const int version = code.HasVersionSuffix() ? code.Version() : 0;
        OrderCandidates(m_candidates, store->GetDefaultPlayFilePath(code.PrefixString()), version);
        // A code that names a version makes the first candidate the default for its prefix.
        // Without a version the stored default is read but not changed.
        if (code.HasVersionSuffix())
            store->SetDefaultPlayFilePath(m_candidates.first().localPart.prefixCode,
                                          m_candidates.first().localPart.filePath);
        m_candidates.first().localPart.preferred = true;
        bool played = false;
        // The list must not change during this loop, although PlayZavFile runs event loops; that
        // is why OnGetGoodsInfoParam puts its changes off.
        for (const TZavFileInfo& candidate : qAsConst(m_candidates)) {
            // For version 3 a candidate whose content version is not "3" is passed over without
            // being opened.
            if (version != 0 && candidate.localPart.contentVersion != QString::number(code.Version()))
                continue;
            if (Aborted())
                break;
            int result = 0;
            if (PlayZavFile(candidate.localPart.filePath, code, &result)) {
                // Filled in after the play, because opening another container empties
                // m_currentFile. The version and type kept here go into the ordering for the next
                // code.
                TZavFileInfo::AssignFilePart(m_currentFile.localPart, candidate.localPart);
                TZavFileInfo::AssignGoodsPart(m_currentFile.goodsPart, candidate.goodsPart);
                m_currentFile.storage = candidate.storage;
                played = true;
                break;
            }
            qInfo() << "TPlayerManager::OnPlayZavCode"
                    << "PlayZavFile failed" << candidate.localPart.filePath << result;
        }
        RecordPlay(code, played);
        Pause();
    }
    // A close asked for during the play is done here, with the lock still held, so that no other
    // play can start in between.
    if (m_closePending) {
        m_closePending = false;
        CloseFile();
    }
    // The walk over the candidates is over, so the put-off changes can be applied to the list.
    ClearSelected(m_pendingGoodsParams);
    m_pendingGoodsParams.clear();
    m_playing = false;
    m_playLock.unlock();
    qInfo() << "TPlayerManager::OnPlayZavCode"
            << "leave";
}

void TPlayerManager::RecordPlay(const TZavCode& code, bool played)
{
    // The time of day in milliseconds is the record's key; EndMediaRecord needs it later to end
    // the same record.
    m_playKey = m_settings.clock().toString(QStringLiteral("hh:mm:ss.zzz"));
    TDeviceInfo device;
    {
        TDeviceManager* devices = TDeviceManager::Instance();
        // Held just for the copy, so that the device data is read in one piece and the record is
        // written without the lock.
        QMutexLocker locker(devices->GetMutex());
        device = *devices->GetDeviceInfo();
    }
    TUserRecordManager* records = TUserRecordManager::Instance();
    records->BeginPlayRecord(m_playKey, code.PrefixString(), code.SuffixString(), code.ServiceString(),
                             QString::number(code.Version()), device.GetDeviceId(), device.bindUserId);
    // The record exists from here on. Clearing m_listOut makes later results go straight to it,
    // and one that came early is taken over.
    const QString earlyResult = m_listOut ? m_earlyResult : QString();
    m_listOut = false;
    m_earlyResult.clear();
    if (played) {
        qInfo() << "TPlayerManager::OnPlayZavCode"
                << "PlayZavFile success";
        // An item that ended while the list was out has its result already, whatever its category.
        if (!earlyResult.isEmpty()) {
            records->EndPlayRecord(m_playKey, earlyResult);
            return;
        }
        // Audio and video end with their media, a book once it opened or failed to.
        if (m_lastCategory != int(EMediaCategory::Video) && m_lastCategory != int(EMediaCategory::Audio)
            && m_lastCategory != int(EMediaCategory::Pdf))
            records->EndPlayRecord(m_playKey, QStringLiteral("success"));
        return;
    }
    qDebug() << "TPlayerManager::OnPlayZavCode"
             << "nothing can play";
    // One candidate that did not parse is enough for DamagedFile, even if others failed for
    // another reason.
    emit PlayStatusChanged(m_damagedMet ? DamagedFile : FileNotFound);
    records->EndPlayRecord(m_playKey, QStringLiteral("failed"));
}

void TPlayerManager::Pause()
{
    // Not an event loop: codes that arrive now stay queued and play afterwards, in order.
    std::unique_lock<std::mutex> lock(m_waitMutex);
    // The mutex is released while waiting, so EndWaits can take it and wake the thread before the
    // pause is over.
    m_pauseWake.wait_for(lock, std::chrono::milliseconds(m_settings.pauseMs), [this] { return Aborted(); });
}

void TPlayerManager::OrderCandidates(QList<TZavFileInfo>& list, const QString& defaultPath, int version) const
{
    TCandidateOrder::Order(list, defaultPath, version, m_currentFile.localPart.contentVersion,
                           m_currentFile.localPart.fileType);
}

// Each step that fails leaves its own negative number in result, which the caller only logs; 0
// stands for success.
bool TPlayerManager::PlayZavFile(const QString& path, const TZavCode& code, int* result)
{
    qDebug() << "TPlayerManager::PlayZavFile" << path << code.ToIsliString();
    if (!OpenContainer(path, result) || !ResolveCode(path, code, result))
        return false;
    MediaServerLibrary* library = Library();
    if (library->GetZavCodeType() != 100) {
        *result = -10;
        return false;
    }
    StreamInfo* infos = nullptr;
    int count = 0;
    if (!library->GetMediaStreamInfos(&infos, &count)) {
        qDebug() << "TPlayerManager::PlayZavFile"
                 << "mGetMediaStreamInfos Failed";
        *result = -9;
        return false;
    }
    // The texts are copied into the items here, so the library's array can be released while the
    // page still has the list.
    const QList<TPlayerInfo> items = BuildPlayList(infos, count, path, code);
    bool timedOut = false;
    // Listening before status 0 goes out: the page's answer cannot come too early.
    const bool answered = WaitFor(&TPlayerManager::SigWidgetChanged, m_settings.pageTimeoutMs, &timedOut,
                                  [this] { emit PlayStatusChanged(PlayListSent); });
    // A timeout is only logged: WaitFor returns false on an abort alone, so the list goes out even
    // when the page did not answer.
    if (timedOut)
        qWarning() << "TPlayerManager::PlayZavFile"
                   << "the player page did not answer";
    if (answered) {
        emit SigSetInfo(m_candidates, code);
        // Set before the list is sent, because a result may come back at once, before RecordPlay
        // has begun the record.
        m_listOut = true;
        m_earlyResult.clear();
        emit SigPlayListUrl(items);
        // The return value is not used: the play counts as done whether the item finished, the
        // time ran out or the wait was aborted.
        WaitFor(&TPlayerManager::SigPlayMediaFinish, m_settings.finishWaitMs, &timedOut, [] {});
    }
    library->ReleaseMemory(&infos);
    *result = 0;
    return true;
}

bool TPlayerManager::OpenContainer(const QString& path, int* result)
{
    platform::TFileIdentity identity;
    // A file replaced under the same path has another identity and is opened anew; so is one whose
    // identity cannot be read.
    const bool known = platform::FileIdentityOf(path.toStdString(), &identity);
    // The open container serves again only while it is the same file.
    if (path == m_currentFile.localPart.filePath && m_reader && known && identity == m_currentIdentity)
        return true;
    // From here the current path is empty, so a failure further down cannot pass for an open
    // container at the next call.
    CloseFile();
    MediaServerLibrary* library = Library();
    // Both reads of a large ".zozu" take about as long (each parses the whole description): the
    // library's runs beside the reader's. Its answer counts only once the reader has loaded, so the
    // outcome is the one of reading first. A ".zav" opens in a few milliseconds either way.
    const bool beside = QFileInfo(path).suffix().toUpper() == QLatin1String("ZOZU");
    TAttachBeside attach(library, path.toUtf8(), beside);
    m_reader = TZAVDigitalFileManager::Instance()->CreateReader(path);
    if (!m_reader) {
        // Not attached after all: the library holds nothing of a file the program cannot read.
        if (attach.Abandon())
            library->DetachFile(path.toUtf8());
        qDebug() << "TPlayerManager::PlayZavFile"
                 << "open zavfile failed";
        *result = -1;
        return false;
    }
    // static_cast checks nothing at run time, so the type has to be asked first.
    if (m_reader->GetFileType() == 1)
        static_cast<TZavReader*>(m_reader)->LoadHotLinks();
    if (!library) {
        qWarning() << "TPlayerManager::PlayZavFile"
                   << "Attachfile failed"
                   << "libmediavault unavailable";
        *result = -3;
        return false;
    }
    if (!attach.Wait()) {
        const int error = library->GetErrorCode();
        qWarning() << "TPlayerManager::PlayZavFile"
                   << "Attachfile failed" << ErrorLine(library) << error;
        *result = -3;
        // Remembered for the whole play, since the next candidate may fail for a different reason;
        // RecordPlay reads it at the end.
        if (error == kInvalidMediaError)
            m_damagedMet = true;
        return false;
    }
    // Set only when both the reader and the library hold the file, so CloseFile detaches just what
    // was attached.
    m_currentFile.localPart.filePath = path;
    m_currentIdentity = identity;
    return true;
}

bool TPlayerManager::ResolveCode(const QString& path, const TZavCode& code, int* result)
{
    MediaServerLibrary* library = Library();
    // The file's suffix, in either case, selects the library call: a "ZAV" also needs the reader's
    // content id, a "ZOZU" does not, and others end with -8.
    const QString suffix = QFileInfo(path).suffix().toUpper();
    const int service = code.ServiceString().toInt();
    const QByteArray digits = code.PrefixSuffixString().toLocal8Bit();
    if (suffix == QLatin1String("ZAV")) {
        if (!library->HandleZavCodeUuid(service, digits, m_reader->GetContentId().toLocal8Bit())) {
            qWarning() << "TPlayerManager::PlayZavFile"
                       << "Handlezavcode_uuid failed" << ErrorLine(library) << library->GetErrorCode();
            *result = -6;
            return false;
        }
        return true;
    }
    if (suffix == QLatin1String("ZOZU")) {
        if (!library->HandleZavCode(service, digits)) {
            qWarning() << "TPlayerManager::PlayZavFile"
                       << "handleZAVCode failed" << ErrorLine(library) << library->GetErrorCode();
            *result = -7;
            return false;
        }
        return true;
    }
    *result = -8;
    return false;
}

QList<TPlayerInfo> TPlayerManager::BuildPlayList(const StreamInfo* infos, int count, const QString& path,
                                                 const TZavCode& code)
{
    QList<TPlayerInfo> items;
    const QString fileName = QFileInfo(path).fileName();
    // A null array gives an empty list whatever the count says.
    for (int i = 0; i < count && infos; ++i) {
        const StreamInfo& stream = infos[i];
        const QString type = FieldText(stream.mediaType, sizeof(stream.mediaType));
        const QString url = FieldText(stream.mediaUrl, sizeof(stream.mediaUrl));
        qDebug() << "streamInfo.mediaType: " << type;
        qDebug() << "streamInfo.mediaUrl: " << url;
        qDebug() << "streamInfo.mediaSize: " << stream.mediaSize;
        TPlayerInfo item;
        item.url = url;
        item.size = stream.mediaSize;
        // Cut at the first dot: "unit1.part2.zav" becomes "unit1".
        item.zavFileName = fileName.section(QLatin1Char('.'), 0, 0);
        item.HotAreaPageNode.pageName = code.PrefixString();
        item.zavcode = code.PrefixSuffixString();
        // Each stream overwrites this, also one skipped below as unknown, so RecordPlay decides by
        // the last stream of the container.
        m_lastCategory = TZAVDigitalFileManager::MediaCategory(type);
        if (m_lastCategory == int(EMediaCategory::Unknown)) {
            qCritical() << "内容格式无效";
            continue;
        }
        if (m_lastCategory == int(EMediaCategory::Audio)
            && TZAVDigitalFileManager::Instance()->FindHotAreaPage(m_reader, item.zavcode, &item.HotAreaPageNode)
                   == 0) {
            item.bIsHotArea = true;
        } else {
            // Drops whatever the lookup left in the node, so that an item without a hot area
            // carries the page name alone.
            item.HotAreaPageNode = THotAreaPageNode();
            item.HotAreaPageNode.pageName = code.PrefixString();
            qDebug() << "TPlayerManager::PlayZavFile"
                     << "no tHotAreaInfo";
        }
        items.append(item);
    }
    return items;
}

// Runs a local event loop until the signal comes, the time is up or EndWaits steps in. Returns
// false only for an abort; a timeout is told through timedOut. Started is called after the
// connections are made and is skipped when the abort came first.
template <typename TSignal>
bool TPlayerManager::WaitFor(TSignal signal, int timeoutMs, bool* timedOut, const std::function<void()>& started)
{
    *timedOut = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // An answer given at once, on this thread, arrives before the loop runs: remembered, not lost.
    bool arrived = false;
    // With the loop as context, the connection ends when the loop is destroyed, and a signal from
    // another thread is delivered in this one.
    connect(this, signal, &loop, [&loop, &arrived] {
        arrived = true;
        loop.quit();
    });
    connect(&timer, &QTimer::timeout, &loop, [&loop, timedOut] {
        *timedOut = true;
        loop.quit();
    });
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        if (Aborted())
            return false;
        m_loop = &loop;
    }
    started();
    // quit before exec has no effect, so entering the loop after an immediate answer would wait
    // out the whole time limit.
    if (!arrived) {
        timer.start(timeoutMs);
        loop.exec();
    }
    {
        // The loop is about to be destroyed; under the mutex EndWaits cannot be in the middle of
        // posting to it.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_loop = nullptr;
    }
    return !Aborted();
}

void TPlayerManager::CloseFile()
{
    // With nothing open the reader is null and the path empty, so a repeated call releases and
    // detaches nothing.
    if (m_reader) {
        TZAVDigitalFileManager::Instance()->ReleaseReader(m_reader);
        m_reader = nullptr;
    }
    MediaServerLibrary* library = Library();
    // Must come before the reset below, which clears the path that the library needs for the
    // detach.
    if (!m_currentFile.localPart.filePath.isEmpty() && library)
        library->DetachFile(m_currentFile.localPart.filePath.toUtf8());
    m_currentFile = EmptyCurrentFile();
    m_currentIdentity = platform::TFileIdentity();
    m_lastCategory = int(EMediaCategory::Unknown);
    m_playKey.clear();
}

void TPlayerManager::OnPlayMediaFinish()
{
    EndMediaRecord(QStringLiteral("success"));
}

void TPlayerManager::OnPlayMediaFailed()
{
    EndMediaRecord(QStringLiteral("failed"));
}

void TPlayerManager::EndMediaRecord(const QString& result)
{
    // A quick end (a damaged file fails at once) can come before the play's record is begun.
    if (m_listOut) {
        // The first result stands; a later one that comes before the record is begun is dropped.
        if (m_earlyResult.isEmpty())
            m_earlyResult = result;
        return;
    }
    TUserRecordManager::Instance()->EndPlayRecord(m_playKey, result);
}

void TPlayerManager::OnGetGoodsInfoParam(int nId, QList<TGoodsInfoParam> goodsInfoParamList)
{
    // m_candidates belongs to the manager's thread, so a call from another thread is repeated
    // there with its own copy of the list.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this,
                                  [this, nId, goodsInfoParamList] { OnGetGoodsInfoParam(nId, goodsInfoParamList); });
        return;
    }
    if (!m_playLock.tryLock()) {
        // Inside a play's local loop, which walks the candidates.
        m_pendingGoodsParams += goodsInfoParamList;
        return;
    }
    ClearSelected(goodsInfoParamList);
    m_playLock.unlock();
}

void TPlayerManager::ClearSelected(const QList<TGoodsInfoParam>& goods)
{
    if (goods.isEmpty())
        return;
    for (const TGoodsInfoParam& param : goods) {
        // The candidates keep their id as text: a goodsId of 42 matches "42", and each candidate
        // with that id loses its preferred mark.
        const QString goodsId = QString::number(param.goodsId);
        for (TZavFileInfo& candidate : m_candidates) {
            if (candidate.goodsPart.goodsId == goodsId)
                candidate.localPart.preferred = false;
        }
    }
    qDebug() << "OnGetGoodsInfoParam finished";
}
