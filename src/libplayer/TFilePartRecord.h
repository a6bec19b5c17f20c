#pragma once

#include "libplayer/TFilePart.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

class QDataStream;

namespace libplayer {

// The books of one network media played from a cache file: which fixed-size blocks of the
// media are in the cache and at which position of the cache file each one lies. Block i covers
// the media bytes i * block size to (i + 1) * block size - 1; the last block ends with the media.
// No lock of its own: its owner serialises every call.
class TFilePartRecord
{
public:
    static constexpr qint64 kBlockSize = 524288;
    // The largest media the books are kept for; a size can come from a server.
    static constexpr qint64 kMaxFileSize = qint64(64) << 30;

    // Fresh books of n = ceil(fileSize / blockSize) blocks, none present; false (nothing changed)
    // when either size is not positive or the file is larger than kMaxFileSize.
    bool InitMapCache(qint64 fileSize, qint64 blockSize);
    // Adds one entry per run of missing blocks over [start, end]: the run's first byte -> its last
    // byte. False, missing untouched, for an empty record or a range reversed, negative or past
    // the media.
    bool GetFixDownloadBytes(const qint64& start, const qint64& end, QMap<qint64, qint64>& missing);
    // Marks the blocks holding first ... last present, their slots one after another from writePos.
    void MarkDownloaded(const qint64& first, const qint64& last, qint64 writePos, qint64& blockSize);
    // The cache positions of the blocks over first ... last in media order; false when one is missing.
    bool GetBlockPositions(qint64 first, qint64 last, QList<qint64>& positions, qint64& offsetInFirstBlock,
                           qint64& blockSize) const;
    // The block-aligned range over first ... last.
    bool GetBlockRange(const qint64& first, const qint64& last, TFilePart& range) const;

    // Whether loaded books describe this media and a cache file of dataFileSize bytes: the fixed
    // block size, the media size, the blocks 0 ... n-1 in every collection with their ranges, and
    // every present block inside the cache file.
    bool Fits(qint64 fileSize, qint64 dataFileSize) const;
    bool IsDownloaded(qint64 block) const { return m_downloadedMap.value(block, false); }
    qint64 GetBlockSize() const { return m_blockSize; }
    qint64 GetFileSize() const { return m_fileSize; }
    int GetPartCount() const { return m_partList.size(); }

    // The serialised form, field by field, big-endian (the stream's version and order).
    void Write(QDataStream& out) const;
    // Reads the serialised form of the books of a media of expectedFileSize bytes; a count other
    // than that media's block count is refused at once. On false the books are unchanged.
    bool Read(QDataStream& in, qint64 expectedFileSize);

    bool operator==(const TFilePartRecord& other) const;

private:
    bool ReadParts(QDataStream& in, quint32 expected);

    qint64 m_blockSize = 0;
    QMap<qint64, bool> m_downloadedMap;
    QMap<qint64, qint64> m_positionMap;
    QVector<TFilePart> m_partList;
    qint64 m_fileSize = 0;
    QString m_reserved[3];
};

} // namespace libplayer
