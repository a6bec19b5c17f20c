/*
 * Divides a file into fixed-size blocks and keeps for each whether it is present. Init builds two
 * parallel tables, the flags by block number and the inclusive byte range of each block; byte
 * spans passed in later become block numbers by division by the block size. The stream operators
 * must handle the fields in the same order, as nothing in the data names them.
 */
#include "pdf/TMetaPartRecord.h"

TMetaPartRecord::TMetaPartRecord() : mTime(QDateTime::currentDateTime()) {}

TMetaPartRecord::TMetaPartRecord(const QString& localPath) : mLocalPath(localPath), mTime(QDateTime::currentDateTime())
{
}

bool TMetaPartRecord::Init(qint64 fileSize, qint64 blockSize)
{
    if (fileSize <= 0 || blockSize <= 0)
        return false;
    // Rounded up so that a shorter tail gets its own block: 250 bytes in blocks of 100 make 3,
    // with ranges 0-99, 100-199 and 200-249.
    const qint64 count = (fileSize + blockSize - 1) / blockSize;
    mBlocks.clear();
    mRanges.clear();
    for (qint64 i = 0; i < count; ++i) {
        mBlocks.insert(i, false);
        mRanges.append(TRange(i * blockSize, qMin((i + 1) * blockSize, fileSize) - 1));
    }
    mFileSize = fileSize;
    mBlockSize = blockSize;
    return true;
}

bool TMetaPartRecord::IsRangePresent(qint64 start, qint64 end)
{
    if (mBlockSize <= 0 || start < 0 || end < start)
        return false;
    for (qint64 i = start / mBlockSize; i <= end / mBlockSize; ++i) {
        // A block the map lacks counts as absent and is filed as such.
        auto it = mBlocks.find(i);
        if (it == mBlocks.end()) {
            mBlocks.insert(i, false);
            return false;
        }
        if (!it.value())
            return false;
    }
    return true;
}

void TMetaPartRecord::MarkRangePresent(qint64 start, qint64 end)
{
    if (mBlockSize <= 0 || start < 0 || end < start)
        return;
    // Marks every block the span touches, even one it covers in part: with blocks of 100, bytes
    // 150-160 mark the whole of block 1.
    for (qint64 i = start / mBlockSize; i <= end / mBlockSize; ++i)
        mBlocks[i] = true;
}

bool TMetaPartRecord::ValidSpan(qint64 start, qint64 end) const
{
    // The last range ends at the file's last byte, so a span reaching past the file is refused.
    return mBlockSize > 0 && !mRanges.isEmpty() && start >= 0 && start <= end && end <= mRanges.last().second;
}

bool TMetaPartRecord::MissingRanges(qint64 start, qint64 end, QMap<qint64, qint64>& out) const
{
    if (!ValidSpan(start, end))
        return false;
    qint64 runStart = -1;
    const qint64 last = end / mBlockSize;
    for (qint64 i = start / mBlockSize; i <= last; ++i) {
        const bool present = mBlocks.value(i, false);
        if (!present && runStart < 0)
            runStart = i;
        // A run of absent blocks closes at the first present block or at the last one asked for.
        // With 250 bytes in blocks of 100 and only block 1 present, 0-249 adds 0-99 and 200-249 to
        // out, which is not cleared first.
        if (runStart >= 0 && (present || i == last)) {
            const qint64 runEnd = present ? i - 1 : i;
            out.insert(mRanges.at(int(runStart)).first, mRanges.at(int(runEnd)).second);
            runStart = -1;
        }
    }
    return true;
}

bool TMetaPartRecord::BlockSpan(qint64 start, qint64 end, TRange& out) const
{
    if (!ValidSpan(start, end))
        return false;
    // Widens the span to block borders: with blocks of 100, 150-160 becomes 100-199.
    out = TRange(mRanges.at(int(start / mBlockSize)).first, mRanges.at(int(end / mBlockSize)).second);
    return true;
}

bool TMetaPartRecord::IsExpired(const QDateTime& now) const
{
    return now >= mTime.addDays(7);
}

bool TMetaPartRecord::SetKey(const QString& key)
{
    mKey = key;
    return true;
}

bool TMetaPartRecord::SetSecondText(const QString& text)
{
    mSecondText = text;
    return true;
}

bool TMetaPartRecord::operator==(const TMetaPartRecord& o) const
{
    return mBlockSize == o.mBlockSize && mBlocks == o.mBlocks && mRanges == o.mRanges && mFileSize == o.mFileSize
           && mFirstText == o.mFirstText && mKey == o.mKey && mSecondText == o.mSecondText && mLocalPath == o.mLocalPath
           && mTime == o.mTime;
}

QDataStream& operator<<(QDataStream& out, const TMetaPartRecord& r)
{
    out << r.mBlockSize << r.mBlocks << qint32(r.mRanges.size());
    for (const auto& range : r.mRanges)
        out << range.first << range.second;
    return out << r.mFileSize << r.mFirstText << r.mKey << r.mSecondText << r.mLocalPath << r.mTime;
}

QDataStream& operator>>(QDataStream& in, TMetaPartRecord& r)
{
    qint32 count = 0;
    in >> r.mBlockSize >> r.mBlocks >> count;
    r.mRanges.clear();
    // The status check ends the loop at the first failed read, so a count larger than the data
    // does not keep it running.
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        TMetaPartRecord::TRange range;
        in >> range.first >> range.second;
        r.mRanges.append(range);
    }
    return in >> r.mFileSize >> r.mFirstText >> r.mKey >> r.mSecondText >> r.mLocalPath >> r.mTime;
}
