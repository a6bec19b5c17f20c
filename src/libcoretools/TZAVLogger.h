#pragma once

#include "libcoretools/CoreToolsExport.h"
#include "libcoretools/ELogStorageStrategy.h"
#include "libcoretools/ELoggerLevel.h"

#include <QString>

// The library's log files: StartLogger configures them and takes over the process's Qt message
// handler, so every qDebug … qFatal line goes there too; StopLogger gives the handler back.
// Log functions may be called from any thread, also while another starts or stops the logger.
class CORETOOLS_EXPORT TZAVLogger
{
public:
    static void StartLogger(ELoggerLevel level);
    static void StartLogger(ELoggerLevel level, ELogStorageStrategy strategy);
    static void StopLogger();
    static void LogDebug(const QString& message);
    static void LogInfo(const QString& message);
    static void LogWarning(const QString& message);
    static void LogError(const QString& message);
    static void LogFatal(const QString& message);
    // The folder the next start writes to (with a trailing "/"); false when it does not exist.
    static bool SetLogSavePath(const QString& path);
    static void SetLoggerLevel(ELoggerLevel level);
    static const QString GetLogPath();

    TZAVLogger& operator=(const TZAVLogger& other);
};
