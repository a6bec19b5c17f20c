#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The description of one goods download onto the pen. A plain value, copied freely.
struct TZavDownloadTaskInfo {
    QString goodsId;
    QString deviceId;
    int deviceType = 0;         // the pen's kind; 0 none
    QString deviceMediaFormat;  // "mp3", "ogg" or "invalid"
    QString deviceDownloadPath; // the pen's goods folder
    QString downloadPath;       // the computer's download folder when the task was made
    QString userId;
    QDateTime createTime = QDateTime::currentDateTime();
    bool autoContinue = true;

    // Everything but userId set.
    bool IsValid() const;
    // Without createTime and autoContinue.
    QByteArray ToJson() const;
    // False for bytes that are no JSON object; else whether the record read is valid. A
    // deviceType outside 0 to 4 reads as 0.
    bool FromJson(const QByteArray& json);
};
