#pragma once

#include "libcoretools/TZAVSupportParam.h"

// The start-up record the main program passes, for another application name when asked.
inline TZAVSupportParam MainProgramRecord(const QString& application = QStringLiteral("Tavelo"),
                                          const QString& skinDir = QString())
{
    TZAVSupportParam param;
    param.clientType = 11;
    param.organization = QStringLiteral("Korvane");
    param.application = application;
    param.version = QStringLiteral("3.1.0.1941");
    param.skinDir = skinDir;
    return param;
}
