/*
 * Static entry points that hand each call to one shared logger implementation. Starting, stopping
 * and writing run inside the guard, so an exception there is logged and goes no further, and the
 * caller gets no sign of it.
 */
#include "libcoretools/TZAVLogger.h"

#include "libcoretools/TZAVGuard.h"
#include "libcoretools/TZAVLoggerImpl.h"

void TZAVLogger::StartLogger(ELoggerLevel level)
{
    // Without a given strategy the log goes to rolling files.
    StartLogger(level, ELogStorageStrategy::RollingFile);
}

void TZAVLogger::StartLogger(ELoggerLevel level, ELogStorageStrategy strategy)
{
    TZAVGuard::Do("TZAVLogger::StartLogger", [&] { TZAVLoggerImpl::Instance().Start(level, strategy); });
}

void TZAVLogger::StopLogger()
{
    TZAVGuard::Do("TZAVLogger::StopLogger", [] { TZAVLoggerImpl::Instance().Stop(); });
}

void TZAVLogger::LogDebug(const QString& message)
{
    // Each method passes a fixed level number; the five rise in steps of 10000 with severity, from
    // 10000 here to 50000 for LogFatal.
    TZAVGuard::Do("TZAVLogger::LogDebug", [&] { TZAVLoggerImpl::Instance().Log(10000, message); });
}

void TZAVLogger::LogInfo(const QString& message)
{
    TZAVGuard::Do("TZAVLogger::LogInfo", [&] { TZAVLoggerImpl::Instance().Log(20000, message); });
}

void TZAVLogger::LogWarning(const QString& message)
{
    TZAVGuard::Do("TZAVLogger::LogWarning", [&] { TZAVLoggerImpl::Instance().Log(30000, message); });
}

void TZAVLogger::LogError(const QString& message)
{
    TZAVGuard::Do("TZAVLogger::LogError", [&] { TZAVLoggerImpl::Instance().Log(40000, message); });
}

void TZAVLogger::LogFatal(const QString& message)
{
    TZAVGuard::Do("TZAVLogger::LogFatal", [&] { TZAVLoggerImpl::Instance().Log(50000, message); });
}

bool TZAVLogger::SetLogSavePath(const QString& path)
{
    return TZAVLoggerImpl::Instance().SetLogSavePath(path);
}

void TZAVLogger::SetLoggerLevel(ELoggerLevel level)
{
    TZAVLoggerImpl::Instance().SetLoggerLevel(level);
}

const QString TZAVLogger::GetLogPath()
{
    return TZAVLoggerImpl::Instance().GetLogPath();
}

TZAVLogger& TZAVLogger::operator=(const TZAVLogger&)
{
    // Assignment copies nothing: the methods above work on the shared implementation, not on this
    // object.
    return *this;
}
