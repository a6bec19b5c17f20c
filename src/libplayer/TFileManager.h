#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <memory>
#include <mutex>

namespace libplayer {

class TFilePartRecord;
class TRecordFile;

// Ties the books and the cache file of one played URL together. A record left by an earlier
// play of the same cache path is used again only when it fits this media and cache file;
// otherwise the books start fresh over an emptied cache file. Every call is serialised, so the
// engine's reading thread and the download thread may both use it.
class TFileManager
{
public:
    TFileManager();
    ~TFileManager();
    TFileManager(const TFileManager&) = delete;
    TFileManager& operator=(const TFileManager&) = delete;

    // True when the cache file is open.
    bool StartRecord(const QString& url, const QString& savePath, const qint64& fileSize);
    // The runs of missing blocks over [start, end]; false for another url or a rejected range.
    bool GetFixDownloadBytes(const QString& url, const qint64& start, const qint64& end, QMap<qint64, qint64>& missing);
    // 0 for another url; else the record file's result.
    qint64 ReadFile(const QString& url, const qint64& pos, QByteArray& out, const qint64& len);
    qint64 WriteFile(const QString& url, const qint64& pos, const QByteArray& data, const qint64& size);
    // Closes the cache file and saves the record beside it.
    void Close();

private:
    bool Matches(const char* operation, const char* text, const QString& url) const;
    void CloseLocked();

    std::unique_ptr<TFilePartRecord> m_record;
    std::unique_ptr<TRecordFile> m_recordFile;
    QString m_url;
    std::mutex m_lock;
};

} // namespace libplayer
