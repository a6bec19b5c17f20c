/*
 * Keeps the books of a media file cut into equal blocks: whether each block is downloaded, where
 * its bytes lie in the data file and which media bytes it covers. InitMapCache lays out empty
 * books, MarkDownloaded fills them in, and the query methods turn byte ranges into block indexes
 * by division. Two maps and the part list share the block index, so they must stay the same
 * length. Write and Read go through the fields in the same order; a record that has been read
 * should pass Fits before use, as Read checks only its shape.
 */
#include "libplayer/TFilePartRecord.h"

#include <QDataStream>
#include <QDebug>
#include <algorithm>

namespace libplayer {

namespace {

qint64 BlockCount(qint64 fileSize, qint64 blockSize)
{
    // 2500 bytes in blocks of 1000 give 2 + 1 = 3 blocks. The remainder is tested apart, so no sum
    // can overflow near the largest size.
    return fileSize / blockSize + (fileSize % blockSize ? 1 : 0);
}

template <typename T> void WriteMap(QDataStream& out, const QMap<qint64, T>& map)
{
    // Highest block index first, as Qt's own map writer orders them.
    out << quint32(map.size());
    for (auto it = map.constEnd(); it != map.constBegin();) {
        --it;
        out << it.key() << it.value();
    }
}

// Entry by entry, so a damaged count never reserves memory.
template <typename T> bool ReadMap(QDataStream& in, quint32 expected, QMap<qint64, T>& map)
{
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count != expected)
        return false;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint64 key = 0;
        T value{};
        in >> key >> value;
        // A repeated key overwrites the earlier entry and leaves the map shorter than count; Fits
        // notices that by the map's size.
        map.insert(key, value);
    }
    return in.status() == QDataStream::Ok;
}

} // namespace

bool TFilePartRecord::InitMapCache(qint64 fileSize, qint64 blockSize)
{
    if (blockSize <= 0 || fileSize <= 0 || fileSize > kMaxFileSize) {
        qDebug() << "TFilePartRecord::InitMapCache"
                 << "Warning : file size is ---" << fileSize << blockSize;
        return false;
    }
    m_downloadedMap.clear();
    m_positionMap.clear();
    m_partList.clear();
    const qint64 n = BlockCount(fileSize, blockSize);
    m_partList.reserve(int(n));
    for (qint64 i = 0; i < n; ++i) {
        m_downloadedMap.insert(i, false);
        m_positionMap.insert(i, 0);
        // The last block is cut at the end of the file: 2500 bytes in blocks of 1000 give 0-999,
        // 1000-1999 and 2000-2499.
        m_partList.append(TFilePart{i * blockSize, std::min((i + 1) * blockSize, fileSize) - 1});
    }
    m_fileSize = fileSize;
    m_blockSize = blockSize;
    return true;
}

// Joins neighbouring missing blocks into runs and adds each to the map as first byte to last byte.
// Runs cover whole blocks and can reach beyond the request: with 2500 bytes, blocks of 1000 and
// only block 1 present, 500-2100 gives 0-999 and 2000-2499. Entries already in the map are not
// cleared.
bool TFilePartRecord::GetFixDownloadBytes(const qint64& start, const qint64& end, QMap<qint64, qint64>& missing)
{
    if (m_partList.isEmpty()) {
        qDebug() << "TFilePartRecord::GetFixDownloadBytes"
                 << "error : list is empty";
        return false;
    }
    const qint64 lastEnd = m_partList.last().end;
    if (end < start || start < 0 || end > lastEnd || m_downloadedMap.isEmpty()) {
        qDebug() << "TFilePartRecord::GetFixDownloadBytes" << lastEnd << end;
        return false;
    }
    const qint64 first = start / m_blockSize;
    const qint64 last = end / m_blockSize;
    qint64 runLength = 0;
    qint64 runStart = 0;
    qint64 runEnd = 0;
    for (qint64 i = first; i <= last; ++i) {
        if (!IsDownloaded(i)) {
            if (runLength == 0)
                runStart = i;
            runEnd = i;
            ++runLength;
        } else if (runLength > 0) {
            missing.insert(m_partList[int(runStart)].start, m_partList[int(runEnd)].end);
            runLength = 0;
        }
    }
    // A run that reaches the last requested block has no downloaded block after it to close it, so
    // it is added here.
    if (runLength > 0)
        missing.insert(m_partList[int(runStart)].start, m_partList[int(runEnd)].end);
    return true;
}

// Marks each block the range touches as complete, even one touched only in part, so the range has
// to consist of whole blocks. writePos is where the first block lies in the data file; with blocks
// of 1000, media bytes 1000-2499 written at 4000 put block 1 at 4000 and block 2 at 5000.
void TFilePartRecord::MarkDownloaded(const qint64& first, const qint64& last, qint64 writePos, qint64& blockSize)
{
    blockSize = m_blockSize;
    if (m_blockSize <= 0)
        return;
    for (qint64 i = first / m_blockSize; i <= last / m_blockSize; ++i) {
        m_downloadedMap.insert(i, true);
        m_positionMap.insert(i, writePos);
        writePos += m_blockSize;
    }
}

// Blocks may lie in the data file in another order than in the media, hence one position for each.
// At the first missing block it returns false, with the positions found so far left in the list.
bool TFilePartRecord::GetBlockPositions(qint64 first, qint64 last, QList<qint64>& positions, qint64& offsetInFirstBlock,
                                        qint64& blockSize) const
{
    blockSize = m_blockSize;
    if (m_blockSize <= 0)
        return false;
    // The remainder of the division: byte 1500 with blocks of 1000 is 500 bytes into its block.
    offsetInFirstBlock = first - (first / m_blockSize) * m_blockSize;
    for (qint64 i = first / m_blockSize; i <= last / m_blockSize; ++i) {
        if (!IsDownloaded(i))
            return false;
        positions.append(m_positionMap.value(i));
    }
    return true;
}

// Widens a range to block borders: with blocks of 1000, 1500-1600 becomes 1000-1999. The last
// block ends with the file, not at a full block.
bool TFilePartRecord::GetBlockRange(const qint64& first, const qint64& last, TFilePart& range) const
{
    if (m_partList.isEmpty() || last < first || first < 0 || last > m_partList.last().end)
        return false;
    range.start = m_partList[int(first / m_blockSize)].start;
    range.end = m_partList[int(last / m_blockSize)].end;
    return true;
}

bool TFilePartRecord::Fits(qint64 fileSize, qint64 dataFileSize) const
{
    if (m_blockSize != kBlockSize || m_fileSize != fileSize || fileSize <= 0 || fileSize > kMaxFileSize)
        return false;
    const qint64 n = BlockCount(fileSize, m_blockSize);
    // Equal sizes here, together with the lookup of each index below, prove that the maps hold
    // exactly the keys 0 to n - 1.
    if (m_downloadedMap.size() != n || m_positionMap.size() != n || m_partList.size() != n)
        return false;
    for (qint64 i = 0; i < n; ++i) {
        const TFilePart& part = m_partList[int(i)];
        if (!m_downloadedMap.contains(i) || !m_positionMap.contains(i) || part.start != i * m_blockSize
            || part.end != std::min((i + 1) * m_blockSize, fileSize) - 1)
            return false;
        const qint64 position = m_positionMap.value(i);
        // A downloaded block must lie wholly inside the data file: 500 bytes at position 2000 need
        // a file of at least 2500 bytes. Missing blocks may hold any position.
        if (IsDownloaded(i) && (position < 0 || position + (part.end - part.start + 1) > dataFileSize))
            return false;
    }
    return true;
}

void TFilePartRecord::Write(QDataStream& out) const
{
    out << m_blockSize;
    WriteMap(out, m_downloadedMap);
    WriteMap(out, m_positionMap);
    out << quint32(m_partList.size());
    for (const TFilePart& part : m_partList)
        out << part.start << part.end;
    out << m_fileSize;
    // Empty, not null: a length of 0 rather than 0xFFFFFFFF.
    for (const QString& text : m_reserved) {
        if (text.isEmpty())
            out << quint32(0);
        else
            out << text;
    }
}

bool TFilePartRecord::Read(QDataStream& in, qint64 expectedFileSize)
{
    if (expectedFileSize <= 0 || expectedFileSize > kMaxFileSize)
        return false;
    // Everything is read into a separate record, so a failure at any point leaves this one as it
    // was.
    TFilePartRecord loaded;
    in >> loaded.m_blockSize;
    if (in.status() != QDataStream::Ok || loaded.m_blockSize != kBlockSize)
        return false;
    // The counts in the stream must equal the one worked out from the expected size, which bounds
    // the loops and the reservation in ReadParts. The stored file size is not compared here; Fits
    // does that.
    const quint32 n = quint32(BlockCount(expectedFileSize, kBlockSize));
    if (!ReadMap(in, n, loaded.m_downloadedMap) || !ReadMap(in, n, loaded.m_positionMap) || !loaded.ReadParts(in, n))
        return false;
    in >> loaded.m_fileSize;
    for (QString& text : loaded.m_reserved)
        in >> text;
    if (in.status() != QDataStream::Ok)
        return false;
    *this = std::move(loaded);
    return true;
}

bool TFilePartRecord::ReadParts(QDataStream& in, quint32 expected)
{
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count != expected)
        return false;
    m_partList.reserve(int(count));
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        TFilePart part;
        in >> part.start >> part.end;
        m_partList.append(part);
    }
    return in.status() == QDataStream::Ok;
}

bool TFilePartRecord::operator==(const TFilePartRecord& other) const
{
    // TFilePart has no comparison of its own. Passing both end iterators makes part lists of
    // different lengths unequal instead of reading past the shorter one.
    auto samePart = [](const TFilePart& a, const TFilePart& b) { return a.start == b.start && a.end == b.end; };
    return m_blockSize == other.m_blockSize && m_downloadedMap == other.m_downloadedMap
           && m_positionMap == other.m_positionMap && m_fileSize == other.m_fileSize
           && std::equal(m_partList.begin(), m_partList.end(), other.m_partList.begin(), other.m_partList.end(),
                         samePart)
           && std::equal(std::begin(m_reserved), std::end(m_reserved), std::begin(other.m_reserved));
}

} // namespace libplayer
