#include "app/TLogManager.h"

#include "app/TCommonApp.h"
#include "app/TLogThreadObj.h"
#include "platform/DebugOutput.h"
#include "platform/Thread.h"

#include <QDebug>
#include <QDir>
#include <QThread>

namespace {
constexpr int kMaxTextLength = 1000;
// How long the exit waits for the log thread to write what is queued and stop.
constexpr unsigned long kUninitWaitMs = 3000;

QString LevelFormat(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("%1[%2][Debg] ");
    case QtWarningMsg:
        return QStringLiteral("%1[%2][Warn] ");
    case QtCriticalMsg:
        return QStringLiteral("%1[%2][Crit] ");
    case QtFatalMsg:
        return QStringLiteral("%1[%2][Fatl] ");
    case QtInfoMsg:
        return QStringLiteral("%1[%2][Info] ");
    }
    return QStringLiteral("%1[%2][Othr] ");
}
} // namespace

void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    Q_UNUSED(context);
    TLogManager::Instance()->HandleMessage(type, text);
}

// Qt's own handler writes standard error with blocking calls; once the log thread is gone the
// lines go there through the platform's non-blocking output instead.
static void StandardErrorMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    Q_UNUSED(context);
    platform::DebugOutput(
        TLogManager::FormatLine(type, text, QDateTime::currentDateTime(), platform::CurrentThreadId()).toStdString());
}

// The address of Qt's default handler, which qInstallMessageHandler answers but does not export.
static QtMessageHandler QtDefaultMessageHandler()
{
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    return qInstallMessageHandler(current);
}

TLogManager* TLogManager::Instance()
{
    static TLogManager instance;
    return &instance;
}

TLogManager::~TLogManager()
{
    // A handler left installed would call back into this object while it is destroyed.
    if (m_thread)
        Uninit();
    qDebug() << "TLogManager::~TLogManager";
}

QString TLogManager::FormatLine(QtMsgType type, const QString& text, const QDateTime& time, unsigned long threadId)
{
    QString line = LevelFormat(type).arg(time.toString(QStringLiteral("yy-MM-dd HH:mm:ss:zzz"))).arg(threadId);
    if (text.size() > kMaxTextLength)
        line += text.left(kMaxTextLength) + QStringLiteral("......");
    else
        line += text;
    return line;
}

QString TLogManager::RunLogPath()
{
    const QString dir = TCommonApp::Instance()->GetInstanceDir(QString());
    const QString name = TCommonApp::Instance()->GetInstanceName();
    if (dir.isEmpty() || name.isEmpty())
        return QString();
    return dir + QDir::separator() + name + QStringLiteral(".log");
}

QString TLogManager::MonthlyLogPath(const QDate& date)
{
    const QString dir = TCommonApp::Instance()->GetLogDir();
    if (dir.isEmpty())
        return QString();
    return dir + QDir::separator() + date.toString(QStringLiteral("yyyy.MM")) + QStringLiteral(".log");
}

bool TLogManager::Init(bool separateRun)
{
    if (m_thread)
        return true;
    // Paths first: the store may log, and those lines must not reach a half-built writer.
    const QString runLog = RunLogPath();
    const QString monthlyLog = MonthlyLogPath(QDate::currentDate());
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("TLogThread"));
    thread->start(QThread::InheritPriority);
    auto* writer = new TLogThreadObj(runLog, monthlyLog);
    writer->moveToThread(thread);
    QMetaObject::invokeMethod(writer, "OnInit", Qt::BlockingQueuedConnection);
    if (separateRun)
        QMetaObject::invokeMethod(writer, "OnSeparateRun", Qt::BlockingQueuedConnection);
    {
        QWriteLocker locker(&m_writerLock);
        m_thread = thread;
        m_writer = writer;
    }
    m_previousHandler = qInstallMessageHandler(LogMessageHandler);
    return true;
}

void TLogManager::SeparateRun()
{
    QReadLocker locker(&m_writerLock);
    // Queued behind the lines logged so far, as every line is.
    if (m_writer)
        QMetaObject::invokeMethod(m_writer, "OnSeparateRun", Qt::QueuedConnection);
}

void TLogManager::Uninit()
{
    qDebug() << "TLogManager::Uninit"
             << "begin";
    if (m_previousHandler) {
        const bool wasDefault = m_previousHandler == QtDefaultMessageHandler();
        qInstallMessageHandler(wasDefault ? StandardErrorMessageHandler : m_previousHandler);
        m_previousHandler = nullptr;
    }
    TLogThreadObj* writer = nullptr;
    QThread* thread = nullptr;
    {
        QWriteLocker locker(&m_writerLock);
        std::swap(writer, m_writer);
        std::swap(thread, m_thread);
    }
    if (thread) {
        // Lines already queued are written before the quit, which queues behind them.
        QMetaObject::invokeMethod(
            writer, [thread] { thread->quit(); }, Qt::QueuedConnection);
        if (!thread->wait(kUninitWaitMs)) {
            // A writer stuck in the file system: leave it rather than hang the exit.
            platform::DebugOutput("TLogManager::Uninit log thread did not stop");
            return;
        }
        delete thread;
        delete writer;
    }
    qDebug() << "TLogManager::Uninit"
             << "end";
}

void TLogManager::HandleMessage(QtMsgType type, const QString& text)
{
    const QString line = FormatLine(type, text, QDateTime::currentDateTime(), platform::CurrentThreadId());
    QReadLocker locker(&m_writerLock);
    TLogThreadObj* writer = m_writer;
    if (!writer) {
        platform::DebugOutput(line.toStdString());
        return;
    }
    // A fatal message ends the process right after this call: wait until the line is on disk.
    const bool wait = type == QtFatalMsg && QThread::currentThread() != m_thread;
    QMetaObject::invokeMethod(
        writer, [writer, line] { writer->OnLog(line); }, wait ? Qt::BlockingQueuedConnection : Qt::AutoConnection);
}
