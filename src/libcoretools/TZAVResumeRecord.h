#pragma once

#include <QString>

// What a download needs to continue in a later run: kept beside the partial file as
// "<save path>.resume", written whole or not at all.
struct TZAVResumeRecord {
    QString url;
    QString etag;
    QString lastModified;
    quint64 length = 0;
    QString md5;

    static QString PathFor(const QString& savePath);
    // False when there is no readable record.
    static bool Load(const QString& savePath, TZAVResumeRecord& record);
    bool Save(const QString& savePath) const;
    static void Remove(const QString& savePath);
    // The bytes a download of url with md5 may continue from: the partial file's size when
    // its record names the same URL and MD5, else 0.
    static quint64 ResumeOffset(const QString& savePath, const QString& url, const QString& md5);
};
