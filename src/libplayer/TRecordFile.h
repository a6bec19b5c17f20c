#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <mutex>

namespace libplayer {

class TFilePartRecord;

// The cache file of one network media and its block record. Pieces are appended to the cache
// file, each starting a new block slot; reads go through the record's block positions. The
// record is saved, atomically, to the cache path + "_rec" when an open cache file is closed.
// ReadFile and WriteFile may come from different threads; the other calls come from the owner.
class TRecordFile
{
public:
    TRecordFile() = default;
    ~TRecordFile();
    TRecordFile(const TRecordFile&) = delete;
    TRecordFile& operator=(const TRecordFile&) = delete;

    void SetMediaSize(qint64 size) { m_mediaSize = size; }
    // Not owned.
    void SetPartRecord(TFilePartRecord* record) { m_record = record; }

    // Opens (creates) the cache file at path; discardContent empties it, for a fresh record.
    bool OpenFile(const QString& path, bool discardContent = false);
    // Reads the record beside the cache file at path, for a media of the set size; never without
    // the cache file itself.
    bool LoadRecordFromFile(const QString& path);
    bool SaveRecordToFile(const QString& path);
    // Closes an open cache file and saves the record; nothing when none is open.
    void Close();
    // Media bytes pos ... pos + len - 1 into out; the length of out, or -1 when a block is missing.
    qint64 ReadFile(qint64 pos, QByteArray* out, qint64 len);
    // Stores the piece that begins at media offset pos: it must start on a block boundary and end
    // on one or at the media's end. The write position moves on by whole blocks; -1 when refused.
    qint64 WriteFile(qint64 pos, const QByteArray& data, qint64 len);

    static QByteArray FileMd5(const QString& path);
    static QString RecordPath(const QString& path);

private:
    bool AcceptsPiece(qint64 pos, const QByteArray& data, qint64 len) const;

    QFile m_file;
    qint64 m_mediaSize = 0;
    qint64 m_writePos = 0;
    TFilePartRecord* m_record = nullptr;
    std::mutex m_lock;
};

} // namespace libplayer
