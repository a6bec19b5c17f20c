/*
 * Stores pieces of a media in one cache file in the order they arrive, while a record kept beside
 * it maps media blocks to their places in that file. WriteFile appends a piece and marks its
 * blocks; ReadFile looks the blocks up and puts the bytes back in media order. The two share a
 * lock, since both move the file's single position. The record reaches the disk in Close, so the
 * cache can be reused after LoadRecordFromFile.
 */
#include "libplayer/TRecordFile.h"

#include "libplayer/TFilePartRecord.h"
#include "platform/PlainFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace libplayer {

TRecordFile::~TRecordFile()
{
    Close();
}

// For film.mp4 the record is film.mp4_rec in the same directory.
QString TRecordFile::RecordPath(const QString& path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.fileName() + QLatin1String("_rec");
}

bool TRecordFile::OpenFile(const QString& path, bool discardContent)
{
    if (m_file.isOpen())
        m_file.close();
    // A missing directory is refused, not created; a missing file is created by the open below.
    if (!QFileInfo(path).absoluteDir().exists()) {
        qDebug() << "TRecordFile::OpenFile"
                 << "Error: set file name error !";
        return false;
    }
    m_file.setFileName(path);
    QIODevice::OpenMode mode = QIODevice::ReadWrite;
    if (discardContent)
        mode |= QIODevice::Truncate;
    if (!m_file.open(mode)) {
        qDebug() << "TRecordFile::OpenFile"
                 << "Error: TRecordFile open file failed !";
        return false;
    }
    // New pieces go behind whatever the file already holds; after a truncating open this is 0.
    m_writePos = m_file.size();
    return true;
}

// Needs the media file as well as its record, because the record's positions mean nothing without
// the bytes.
bool TRecordFile::LoadRecordFromFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        qDebug() << "TRecordFile::LoadRecordFromFile"
                 << "Warning: Record file path is not exist !";
        return false;
    }
    QFile file(RecordPath(path));
    if (!m_record || !file.open(QIODevice::ReadOnly)) {
        qDebug() << "TRecordFile::LoadRecordFromFile"
                 << "error : LoadRecordFromFile failed in open file!";
        return false;
    }
    QDataStream in(&file);
    // Must stay equal to the version set in SaveRecordToFile, or the fields could be decoded
    // differently.
    in.setVersion(QDataStream::Qt_5_6);
    return m_record->Read(in, m_mediaSize);
}

bool TRecordFile::SaveRecordToFile(const QString& path)
{
    // Written aside and renamed over the old record, so a crash never leaves half a record.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!m_record || !buffer.open(QIODevice::WriteOnly)) {
        qDebug() << "TRecordFile::SaveRecordToFile"
                 << "Error : SaveRecordToFile failed in open file !";
        return false;
    }
    QDataStream out(&buffer);
    out.setVersion(QDataStream::Qt_5_6);
    m_record->Write(out);
    // The status is tested first, so a failed serialization leaves the old record untouched.
    if (out.status() != QDataStream::Ok
        || !platform::ReplaceFile(QFile::encodeName(RecordPath(path)).toStdString(), bytes.toStdString())) {
        qDebug() << "TRecordFile::SaveRecordToFile"
                 << "Error : the record could not be written !";
        return false;
    }
    return true;
}

// Does nothing on a file already closed, so the destructor can follow an explicit Close. The media
// file is closed before the record that describes it is saved.
void TRecordFile::Close()
{
    if (!m_file.isOpen())
        return;
    const QString path = m_file.fileName();
    m_file.close();
    SaveRecordToFile(path);
    m_writePos = 0;
}

// The caller must have checked m_record. With blocks of 1024 and a media of 2500 bytes, position
// 2048 with length 452 passes as the short last block, while length 400 is refused.
bool TRecordFile::AcceptsPiece(qint64 pos, const QByteArray& data, qint64 len) const
{
    // A block is marked present as a whole, so a piece must cover whole blocks (the last one
    // ending with the media) and bring the bytes it claims.
    const qint64 blockSize = m_record->GetBlockSize();
    const qint64 fileSize = m_record->GetFileSize();
    const qint64 end = pos + len;
    return blockSize > 0 && data.size() == len && pos % blockSize == 0 && end <= fileSize
           && (end % blockSize == 0 || end == fileSize);
}

// Returns the space used up in whole blocks, which can exceed len, or -1 when the piece was
// refused or not written.
qint64 TRecordFile::WriteFile(qint64 pos, const QByteArray& data, qint64 len)
{
    if (pos < 0 || len <= 0)
        return -1;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_file.isOpen()) {
        qDebug() << "TRecordFile::WriteFile"
                 << "Error: Write File error please open it first!";
        return -1;
    }
    if (!m_record || !AcceptsPiece(pos, data, len)) {
        qDebug() << "TRecordFile::WriteFile"
                 << "Error: the piece does not cover whole blocks !" << pos << len;
        return -1;
    }
    // The blocks are marked only once their bytes are in the file.
    if (!m_file.seek(m_writePos) || m_file.write(data) != len || !m_file.flush()) {
        qDebug() << "TRecordFile::WriteFile"
                 << "Error: the piece could not be written !" << m_file.errorString();
        return -1;
    }
    qint64 blockSize = 0;
    m_record->MarkDownloaded(pos, pos + len - 1, m_writePos, blockSize);
    // Rounds up to whole blocks: 2500 bytes in blocks of 1024 take 3072. MarkDownloaded fills in
    // blockSize, so this has to come after it.
    const qint64 step = (len + blockSize - 1) / blockSize * blockSize;
    m_writePos += step;
    return step;
}

// Returns the count of bytes put into out, which may be less than len, or -1 when nothing was
// looked up; callers have to compare it with len.
qint64 TRecordFile::ReadFile(qint64 pos, QByteArray* out, qint64 len)
{
    if (pos < 0 || len <= 0 || !out)
        return -1;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_file.isOpen()) {
        qDebug() << "TRecordFile::ReadFile"
                 << "Error: Read File error please open it first!";
        return -1;
    }
    QList<qint64> positions;
    qint64 offset = 0;
    qint64 blockSize = 0;
    if (!m_record || !m_record->GetBlockPositions(pos, pos + len - 1, positions, offset, blockSize)) {
        qDebug() << "TRecordFile::ReadFile"
                 << "Error: read file not success, the pos is not have bean downloaded !";
        return -1;
    }
    // Only the wanted bytes of each block; a block that comes back short ends the read, so
    // what is returned is always the media's own bytes.
    out->clear();
    qint64 inBlock = offset;
    for (qint64 position : positions) {
        // Reading 1000 bytes from 1500 with blocks of 1024 starts at offset 476: the first block
        // gives 548 bytes, the second the remaining 452.
        const qint64 want = std::min(blockSize - inBlock, len - out->size());
        if (!m_file.seek(position + inBlock))
            break;
        const QByteArray piece = m_file.read(want);
        out->append(piece);
        // Only the first block is entered partway; later ones are read from their start.
        inBlock = 0;
        if (piece.size() < want)
            break;
    }
    if (out->size() < len)
        qDebug() << "TRecordFile::ReadFile"
                 << "Read File error : recordData.size() < dataSize + offset!" << out->size() << len << offset;
    return out->size();
}

// Gives the raw 16-byte digest, not hex text; an empty array means the file could not be opened.
// Reading in pieces keeps memory use small for large media.
QByteArray TRecordFile::FileMd5(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "error : file open error.";
        return QByteArray();
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    while (!file.atEnd()) {
        const QByteArray piece = file.read(4096);
        // A read error also yields an empty piece, and without this exit the loop might never
        // reach the end.
        if (piece.isEmpty())
            break;
        hash.addData(piece);
    }
    return hash.result();
}

} // namespace libplayer
