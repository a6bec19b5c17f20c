#pragma once

#include <QString>

// The version service's record of the newest release, each field named after its reply key.
struct TVersionInfo {
    QString product;
    QString systemName;
    QString type;
    QString supporting;
    QString subSystem;
    QString versionNum;
    QString svnVersion;
    QString updatePolicy;
    QString versionStatus;
    QString changeContent;
    QString fileName;
    QString fileFormat;
    QString fileSize;
    QString fileMd5;
    QString releaseTime;
    QString filePath;
};
