/*
 * Init makes a record usable; spans are then asked about and marked in bytes, first and last
 * included, while the state is kept per block. Until the block size is set it is 0, and the range
 * methods refuse every span.
 */
#pragma once

#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// Which fixed-size blocks of a file fetched in pieces are present, with its local path and a
// time stamp that expires after seven days.
class TMetaPartRecord
{
public:
    using TRange = QPair<qint64, qint64>;

    TMetaPartRecord();
    explicit TMetaPartRecord(const QString& localPath);

    bool Init(qint64 fileSize, qint64 blockSize);
    // Not const, since a lookup may add a missing block to the map.
    bool IsRangePresent(qint64 start, qint64 end);
    void MarkRangePresent(qint64 start, qint64 end);
    // False for a span outside the file; true with nothing added when every block is present.
    bool MissingRanges(qint64 start, qint64 end, QMap<qint64, qint64>& out) const;
    bool BlockSpan(qint64 start, qint64 end, TRange& out) const;
    bool IsExpired(const QDateTime& now) const;
    // Starts the seven days again.
    void Touch() { mTime = QDateTime::currentDateTime(); }
    bool SetKey(const QString& key);
    bool SetSecondText(const QString& text);

    QString Key() const { return mKey; }
    QString LocalPath() const { return mLocalPath; }
    QDateTime Time() const { return mTime; }
    void SetTime(const QDateTime& time) { mTime = time; }
    qint64 FileSize() const { return mFileSize; }
    qint64 BlockSize() const { return mBlockSize; }
    const QMap<qint64, bool>& Blocks() const { return mBlocks; }
    const QList<TRange>& Ranges() const { return mRanges; }
    bool operator==(const TMetaPartRecord& other) const;

    friend QDataStream& operator<<(QDataStream& out, const TMetaPartRecord& record);
    friend QDataStream& operator>>(QDataStream& in, TMetaPartRecord& record);

private:
    bool ValidSpan(qint64 start, qint64 end) const;

    qint64 mBlockSize = 0;
    // Keyed by block number, which is also the index into mRanges.
    QMap<qint64, bool> mBlocks;
    QList<TRange> mRanges;
    qint64 mFileSize = 0;
    QString mFirstText;
    QString mKey;
    QString mSecondText;
    QString mLocalPath;
    QDateTime mTime;
};
