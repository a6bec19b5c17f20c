/*
 * Sets up log4cplus from a property text built in memory and routes both the direct log functions
 * and Qt's message handler to its root logger. Start closes the running configuration, builds the
 * next one, installs the handler if needed and launches the clean-up worker; Stop undoes this in
 * reverse. Lines reach Write through Log or HandleMsg, which hold the read lock while they check
 * m_started. The root logger lets everything from TRACE up through, and a filter on its one
 * appender applies the chosen minimum level.
 */
#include "libcoretools/TZAVLoggerImpl.h"

#include "libcoretools/RemoveExpiredLogWorker.h"
#include "libcoretools/TZAVCommonSettings.h"
#include "libcoretools/TZAVDir.h"
#include "libcoretools/TZAVDirImpl.h"
#include "libcoretools/TZAVSupportImpl.h"
#include "platform/DebugOutput.h"

#include <QDate>
#include <QDir>
#include <log4cplus/configurator.h>
#include <log4cplus/fileappender.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <mutex>
#include <sstream>

namespace {
// These are log4cplus's own level numbers, so they can be passed to isEnabledFor and forcedLog and
// compared by size.
constexpr int kDebug = 10000;
constexpr int kInfo = 20000;
constexpr int kWarn = 30000;
constexpr int kError = 40000;
constexpr int kFatal = 50000;
constexpr unsigned long kWorkerWaitMs = 5000;

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    TZAVLoggerImpl::Instance().HandleMsg(type, context, message);
}

// Gives the level name that the appender's filter reads as LogLevelMin. Info and values outside
// the enumeration both end at INFO.
const char* Minimum(ELoggerLevel level)
{
    switch (level) {
    case ELoggerLevel::Off:
        return "OFF";
    case ELoggerLevel::Debug:
        return "DEBUG";
    case ELoggerLevel::Warn:
        return "WARN";
    case ELoggerLevel::Error:
        return "ERROR";
    case ELoggerLevel::Fatal:
        return "FATAL";
    default:
        return "INFO";
    }
}

// Reaches a file appender's stream, so a critical line is on disk before an abort can follow.
struct TFlushAccess : log4cplus::FileAppenderBase {
    // Naming the protected member through the derived type is permitted, and the resulting pointer
    // has the base's type, so it works on any FileAppenderBase.
    static log4cplus::tofstream log4cplus::FileAppenderBase::*Stream() { return &TFlushAccess::out; }
};

// The appenders are configured with ImmediateFlush=false, so lines wait in the stream's buffer
// until this or a close writes them out.
void FlushFiles()
{
    for (const log4cplus::SharedAppenderPtr& appender : log4cplus::Logger::getRoot().getAllAppenders()) {
        auto* file = dynamic_cast<log4cplus::FileAppenderBase*>(appender.get());
        if (!file)
            continue;
        // Callers hold only the read lock, so another thread may be appending; the appender's own
        // mutex keeps the flush from running into that write.
        std::lock_guard<log4cplus::thread::Mutex> guard(file->access_mutex);
        (file->*TFlushAccess::Stream()).flush();
    }
}

// Finds characters below 0x20 and 0x7f. In a property text a line break inside a name would end
// its line and make the rest a setting of its own.
bool HasControl(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Appends one "log4cplus.key=value" line, with the value in UTF-8. The value is not escaped, so
// callers check names with HasControl first.
void Line(std::string& text, const char* key, const QString& value)
{
    text += "log4cplus.";
    text += key;
    text += '=';
    text += value.toStdString();
    text += '\n';
}
} // namespace

TZAVLoggerImpl& TZAVLoggerImpl::Instance()
{
    static TZAVLoggerImpl instance;
    return instance;
}

TZAVLoggerImpl::TZAVLoggerImpl()
{
    // log4cplus first, so it outlives this object at exit.
    static std::once_flag once;
    std::call_once(once, [] { log4cplus::initialize(); });
}

// Stop gives up on the worker after kWorkerWaitMs, but a QThread must not be destroyed while it
// runs, so this waits again without a limit before m_worker is deleted.
TZAVLoggerImpl::~TZAVLoggerImpl()
{
    Stop();
    if (m_worker)
        m_worker->wait();
}

// The file name is base, application and suffix simply joined, so base must end in "/": "C:/log/"
// and "App" give "C:/log/App.log", or with DailyFile a name that has the day after "App ".
std::string TZAVLoggerImpl::PropertyText(ELogStorageStrategy strategy, const QString& base, const QString& application,
                                         const char* minimum)
{
    if (HasControl(base) || HasControl(application))
        return std::string();
    const QString layout = QStringLiteral("%D{%Y-%m-%d %H:%M:%S.%q} [%-5p|TID:%t] : %m%n");
    std::string text;
    Line(text, "rootLogger", QStringLiteral("TRACE, MyAppend"));
    if (strategy == ELogStorageStrategy::DailyFile) {
        Line(text, "appender.MyAppend", QStringLiteral("log4cplus::TimeBasedRollingFileAppender"));
        Line(text, "appender.MyAppend.Schedule", QStringLiteral("DAILY"));
        Line(text, "appender.MyAppend.Append", QStringLiteral("true"));
        Line(text, "appender.MyAppend.RollOnClose", QStringLiteral("false"));
        Line(text, "appender.MyAppend.CleanHistoryOnStart", QStringLiteral("false"));
        Line(text, "appender.MyAppend.ImmediateFlush", QStringLiteral("false"));
        Line(text, "appender.MyAppend.MaxHistory", QStringLiteral("10"));
        Line(text, "appender.MyAppend.CreateDirs", QStringLiteral("true"));
        Line(text, "appender.MyAppend.FilenamePattern", base + application + QStringLiteral(" %d{yyyy-MM-dd}.log"));
        Line(text, "appender.MyAppend.layout", QStringLiteral("log4cplus::PatternLayout"));
        Line(text, "appender.MyAppend.layout.ConversionPattern", layout);
    } else {
        Line(text, "appender.MyAppend", QStringLiteral("log4cplus::RollingFileAppender"));
        Line(text, "appender.MyAppend.File", base + application + QStringLiteral(".log"));
        Line(text, "appender.MyAppend.layout", QStringLiteral("log4cplus::PatternLayout"));
        // With ten backups beside the current file, one application name takes up to about 11 x 50
        // = 550 MB in a folder.
        Line(text, "appender.MyAppend.MaxFileSize", QStringLiteral("50MB"));
        Line(text, "appender.MyAppend.MaxBackupIndex", QStringLiteral("10"));
        Line(text, "appender.MyAppend.ImmediateFlush", QStringLiteral("false"));
        Line(text, "appender.MyAppend.Append", QStringLiteral("true"));
        Line(text, "appender.MyAppend.layout.ConversionPattern", layout);
    }
    Line(text, "appender.MyAppend.filters.1", QStringLiteral("log4cplus::spi::LogLevelRangeFilter"));
    Line(text, "appender.MyAppend.filters.1.LogLevelMin", QString::fromLatin1(minimum));
    Line(text, "appender.MyAppend.filters.1.LogLevelMax", QStringLiteral("FATAL"));
    Line(text, "appender.MyAppend.filters.1.AcceptOnMatch", QStringLiteral("true"));
    return text;
}

// Runs under the write lock, after EndLocked. DailyFolder and RollingFile produce the same
// appender and differ only in base; the day folder is picked here, so it stays the same until the
// next start. Unlisted strategies become RollingFile.
void TZAVLoggerImpl::Configure(ELogStorageStrategy strategy)
{
    QString base = m_savePath.isEmpty() ? TZAVDir::GetDirLog() : m_savePath;
    if (strategy == ELogStorageStrategy::DailyFolder) {
        base += QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('/');
        TZAVDirImpl::MakePath(base);
    } else if (strategy != ELogStorageStrategy::DailyFile) {
        strategy = ELogStorageStrategy::RollingFile;
    }
    // The debug setting outranks the level given to Start, even Off.
    const char* minimum = TZAVCommonSettings::Debug() ? "DEBUG" : Minimum(m_level);
    const std::string text = PropertyText(strategy, base, TZAVSupportImpl::Param().application, minimum);
    if (text.empty())
        return;
    // Read from memory: a property file in the working folder could be unwritable or planted.
    std::istringstream stream(text);
    log4cplus::PropertyConfigurator configurator(stream);
    configurator.configure();
}

// The caller holds the write lock. Shutting down closes the appenders, which also writes their
// buffered lines; when nothing was started it does nothing, so Start and Stop can both call it
// unconditionally.
void TZAVLoggerImpl::EndLocked()
{
    if (!m_started)
        return;
    log4cplus::Hierarchy& hierarchy = log4cplus::Logger::getDefaultHierarchy();
    hierarchy.shutdown();
    hierarchy.resetConfiguration();
    m_started = false;
}

void TZAVLoggerImpl::Start(ELoggerLevel level, ELogStorageStrategy strategy)
{
    {
        // Code under this lock must not log through Qt once the handler is installed: HandleMsg
        // would wait for the read lock on the same thread, and the lock is not recursive.
        QWriteLocker lock(&m_lock);
        EndLocked();
        m_level = level;
        Configure(strategy);
        m_started = true;
        // On a restart the handler is already in place. Installing it again would return Handler
        // itself as m_previous, and Forward would then call itself without end.
        if (!m_installed) {
            m_previous = qInstallMessageHandler(&Handler);
            m_installed = true;
        }
    }
    // Started after the lock is released, because the worker's own lines need the read lock. A run
    // left over from an earlier start is kept rather than doubled.
    if (!m_worker)
        m_worker.reset(new RemoveExpiredLogWorker);
    if (!m_worker->isRunning())
        m_worker->start(QThread::InheritPriority);
}

void TZAVLoggerImpl::Stop()
{
    // The worker logs through the handler: it ends before the write lock is taken.
    if (m_worker && !m_worker->wait(kWorkerWaitMs))
        platform::DebugOutput("TZAVLoggerImpl::Stop the log clean-up is still running");
    QWriteLocker lock(&m_lock);
    EndLocked();
    // The folder and level last for one run only; a custom folder has to be set again before the
    // next start.
    m_savePath.clear();
    m_level = ELoggerLevel::Info;
    if (m_installed) {
        // m_previous keeps its value, since a thread already inside Handler may get the read lock
        // only now, find the logger stopped and forward its line.
        qInstallMessageHandler(m_previous);
        m_installed = false;
    }
}

bool TZAVLoggerImpl::SetLogSavePath(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return false;
    m_savePath = path;
    return true;
}

// The caller holds the read lock. forcedLog skips the level check just made, but the appender's
// filter still applies. Errors and fatal lines are flushed at once, while a warning (30000 <
// 40000) stays buffered.
void TZAVLoggerImpl::Write(int log4cplusLevel, const QString& text)
{
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    if (!root.isEnabledFor(log4cplusLevel))
        return;
    root.forcedLog(log4cplusLevel, text.toStdString());
    if (log4cplusLevel >= kError)
        FlushFiles();
}

// Unlike HandleMsg, this drops the line when the logger is stopped.
void TZAVLoggerImpl::Log(int log4cplusLevel, const QString& message)
{
    QReadLocker lock(&m_lock);
    if (m_started)
        Write(log4cplusLevel, message);
}

void TZAVLoggerImpl::Forward(QtMsgType type, const QMessageLogContext& context, const QString& message) const
{
    if (m_previous)
        m_previous(type, context, message);
    else
        platform::DebugOutput(message.toStdString());
}

void TZAVLoggerImpl::HandleMsg(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    int level = 0;
    switch (type) {
    case QtDebugMsg:
        level = kDebug;
        break;
    case QtInfoMsg:
        level = kInfo;
        break;
    case QtWarningMsg:
        level = kWarn;
        break;
    case QtCriticalMsg:
        level = kError;
        break;
    case QtFatalMsg:
        level = kFatal;
        break;
    }
    QReadLocker lock(&m_lock);
    if (!m_started) {
        // Released first, so a previous handler that is slow or logs again does not hold up Start
        // and Stop or take the lock twice.
        lock.unlock();
        return Forward(type, context, message);
    }
    // A message type outside the five cases has no log4cplus level and is dropped.
    if (level == 0)
        return;
    Write(level, QStringLiteral("%1 [%2] [%3] [line: %4]")
                     .arg(message, QString::fromUtf8(context.file), QString::fromUtf8(context.function))
                     .arg(context.line));
}
