/*
 * Keeps one media's block record and its cache file in step. StartRecord loads the saved record
 * and keeps it only if it fits the media size and the cache file; later reads, writes and gap
 * queries must name the same URL to be passed on. Each public call takes the one mutex, and the
 * private helpers expect it to be held already.
 */
#include "libplayer/TFileManager.h"

#include "libplayer/TFilePartRecord.h"
#include "libplayer/TRecordFile.h"

#include <QDebug>
#include <QFileInfo>

namespace libplayer {

TFileManager::TFileManager() = default;

TFileManager::~TFileManager()
{
    Close();
}

bool TFileManager::StartRecord(const QString& url, const QString& savePath, const qint64& fileSize)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_record || m_recordFile) {
        qDebug() << "TFileManager::StartRecord"
                 << "Warning : the last record is not closed !";
        CloseLocked();
    }
    m_url = url;
    m_record = std::make_unique<TFilePartRecord>();
    m_recordFile = std::make_unique<TRecordFile>();
    m_recordFile->SetMediaSize(fileSize);
    m_recordFile->SetPartRecord(m_record.get());

    const QFileInfo cache(savePath);
    // A missing cache file counts as 0 bytes, so a record that claims any downloaded block fails
    // Fits.
    const qint64 cacheSize = cache.isFile() ? cache.size() : 0;
    const bool kept = m_recordFile->LoadRecordFromFile(savePath) && m_record->Fits(fileSize, cacheSize);
    if (!kept) {
        // Stale or damaged books would play wrong bytes; the old cache bytes go with them.
        *m_record = TFilePartRecord();
        m_record->InitMapCache(fileSize, TFilePartRecord::kBlockSize);
    }
    return m_recordFile->OpenFile(savePath, !kept);
}

// The record and the record file are created and dropped together under the lock, so a match also
// lets callers use m_record without a check of its own.
bool TFileManager::Matches(const char* operation, const char* text, const QString& url) const
{
    if (m_recordFile && url == m_url)
        return true;
    qDebug() << operation << text << url << m_url;
    return false;
}

bool TFileManager::GetFixDownloadBytes(const QString& url, const qint64& start, const qint64& end,
                                       QMap<qint64, qint64>& missing)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!Matches("TFileManager::GetFixDownloadBytes", "Error : the file get fixed pos is not match ! --- ", url))
        return false;
    return m_record->GetFixDownloadBytes(start, end, missing);
}

qint64 TFileManager::ReadFile(const QString& url, const qint64& pos, QByteArray& out, const qint64& len)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!Matches("TFileManager::ReadFile", "Error : the file read is not match ! --- ", url))
        return 0;
    return m_recordFile->ReadFile(pos, &out, len);
}

qint64 TFileManager::WriteFile(const QString& url, const qint64& pos, const QByteArray& data, const qint64& size)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!Matches("TFileManager::WriteFile", "Error : the file write is not match ! --- ", url))
        return 0;
    return m_recordFile->WriteFile(pos, data, size);
}

void TFileManager::Close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    CloseLocked();
}

// StartRecord comes here while holding m_lock; calling Close instead would lock the non-recursive
// mutex twice.
void TFileManager::CloseLocked()
{
    // The record file saves the books on its way out, so it goes first.
    m_recordFile.reset();
    m_record.reset();
}

} // namespace libplayer
