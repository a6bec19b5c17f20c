#pragma once

#include <QDateTime>
#include <QReadWriteLock>
#include <QString>
#include <QtGlobal>

class QThread;
class TLogThreadObj;

// Takes over the process's Qt message handler: every debug, info, warning, critical and
// fatal message becomes one line "yy-MM-dd HH:mm:ss:zzz[<thread id>][<level>] <text>"
// that the log thread appends to this run's log (in the instance folder) and to the
// month's log (in the Log folder). Any thread may log; the caller only formats the line.
class TLogManager
{
public:
    static TLogManager* Instance();
    ~TLogManager();

    // Starts the log thread and opens the files of this run; blocks until they are open. With
    // separateRun the monthly log gets the run's separator at once; otherwise SeparateRun gives it
    // once the run is known to be one (a start that only hands over to the running instance writes
    // none into the file they share).
    bool Init(bool separateRun = true);
    void SeparateRun();
    // Restores the previous handler and stops the log thread; later lines reach that handler.
    void Uninit();
    void HandleMessage(QtMsgType type, const QString& text);

    // The line as written, without its line end.
    static QString FormatLine(QtMsgType type, const QString& text, const QDateTime& time, unsigned long threadId);
    static QString RunLogPath();
    static QString MonthlyLogPath(const QDate& date);

private:
    TLogManager() = default;

    QtMessageHandler m_previousHandler = nullptr;
    QThread* m_thread = nullptr;
    TLogThreadObj* m_writer = nullptr;
    // Guards m_writer: a line being handed over never meets a deleted writer.
    QReadWriteLock m_writerLock{QReadWriteLock::Recursive};
};

// Installed as the process's message handler between Init and Uninit.
void LogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
