#pragma once

#include "libcoretools/ELogStorageStrategy.h"
#include "libcoretools/ELoggerLevel.h"

#include <QReadWriteLock>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <string>

class RemoveExpiredLogWorker;

// The logger behind TZAVLogger: log4cplus configured in memory. The handler and the log
// functions hold the read lock, Start and Stop the write lock, so no line meets a closed
// appender; a line while the logger is stopped goes to the handler it replaced.
class TZAVLoggerImpl
{
public:
    static TZAVLoggerImpl& Instance();
    ~TZAVLoggerImpl();

    void Start(ELoggerLevel level, ELogStorageStrategy strategy);
    void Stop();
    void Log(int log4cplusLevel, const QString& message);
    void HandleMsg(QtMsgType type, const QMessageLogContext& context, const QString& message);
    bool SetLogSavePath(const QString& path);
    void SetLoggerLevel(ELoggerLevel level) { m_level = level; }
    QString GetLogPath() const { return m_savePath; }

    // The property text of a configuration; empty when the names cannot be written in it.
    static std::string PropertyText(ELogStorageStrategy strategy, const QString& base, const QString& application,
                                    const char* minimum);

private:
    TZAVLoggerImpl();
    void EndLocked();
    void Configure(ELogStorageStrategy strategy);
    void Write(int log4cplusLevel, const QString& text);
    void Forward(QtMsgType type, const QMessageLogContext& context, const QString& message) const;

    QReadWriteLock m_lock;
    QString m_savePath;
    ELoggerLevel m_level = ELoggerLevel::Info;
    QtMessageHandler m_previous = nullptr;
    bool m_installed = false;
    bool m_started = false;
    std::unique_ptr<RemoveExpiredLogWorker> m_worker;
};
