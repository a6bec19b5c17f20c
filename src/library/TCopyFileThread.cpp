/*
 * Runs one copy per start of the thread: StartCopy stores the job and starts it, run reports its
 * start and end around Copy, and Copy settles the resume point before CopyBlocks moves the bytes.
 * The caller's thread and the copying thread meet in two atomic flags, one refusing a second job,
 * the other ending the block loop. The stored paths change only while no copy runs, so they need
 * no lock.
 */
#include "library/TCopyFileThread.h"

#include "library/TFileWrite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 kBlock = 65536;
constexpr qint64 kTail = 16;
constexpr qint64 kReportMs = 500;

} // namespace

TCopyFileThread::~TCopyFileThread()
{
    // The thread reads the members until run returns, so it must end before they go; cancelling
    // first limits the wait to the block in hand.
    Cancel();
    wait();
}

bool TCopyFileThread::StartCopy(const QString& source, const QString& destination, qint64 reserved)
{
    if (m_copying)
        return false;
    wait(); // a copy that has reported its end may still be returning from run()
    // Set before the thread starts, so a second call is refused even while run has yet to begin.
    m_copying = true;
    m_source = source;
    m_destination = destination;
    m_reserved = reserved;
    // Cleared only after the old run is over; a Cancel made before StartCopy therefore has no
    // effect on the new copy.
    m_cancelRequested = false;
    start(QThread::InheritPriority);
    return true;
}

void TCopyFileThread::run()
{
    emit copyStarted();
    const TDownErrorCode result = Copy();
    // Cleared before the signal, so that a receiver on another thread can start the next copy
    // straight from copyEnded.
    m_copying = false;
    emit copyEnded(result);
}

TDownErrorCode TCopyFileThread::Copy()
{
    QFile source(m_source);
    if (!source.open(QIODevice::ReadOnly))
        return DownErrorSourceOpenFailed;
    const qint64 totalSize = source.size();
    // Must come before the destination is opened, since truncating would destroy the bytes to
    // compare. It also moves the source's position, hence the seek below.
    const qint64 offset = ResumeOffset(source);
    QFile destination(m_destination);
    // A resume writes behind the matching bytes; a copy from byte 0 leaves no old byte behind.
    const QIODevice::OpenMode mode = offset > 0 ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!destination.open(mode | QIODevice::Unbuffered))
        return DownErrorTargetOpenFailed;
    if (!source.seek(offset))
        return DownErrorWriteFailed;
    emit copyPropress(static_cast<qulonglong>(offset), static_cast<qulonglong>(totalSize), 0);
    qint64 copied = offset;
    const TDownErrorCode writeResult = CopyBlocks(source, destination, offset, totalSize, &copied);
    source.close();
    destination.close();
    // A cancel outranks a write error and even a copy that got every byte. The partial file stays
    // and can be resumed.
    if (m_cancelRequested)
        return DownErrorIncomplete;
    if (writeResult != DownErrorNone)
        return writeResult;
    // The size was taken at the start, so a source that shrank or grew meanwhile ends as
    // incomplete.
    return copied == totalSize ? DownErrorNone : DownErrorIncomplete;
}

// The destination's size when its last 16 bytes equal the source's bytes there, else 0.
qint64 TCopyFileThread::ResumeOffset(QFile& source) const
{
    QFile destination(m_destination);
    const qint64 size = QFileInfo(m_destination).size();
    if (size < kTail || size > source.size() || !destination.open(QIODevice::ReadOnly))
        return 0;
    // With 40 bytes present of a 100-byte source, bytes 24 to 39 are compared and the copy goes on
    // at byte 40. A full-size match leaves nothing to read and succeeds at once.
    const bool same = destination.seek(size - kTail) && source.seek(size - kTail)
                      && destination.read(kTail) == source.read(kTail);
    return same ? size : 0;
}

TDownErrorCode TCopyFileThread::CopyBlocks(QFile& source, QFile& destination, qint64 offset, qint64 totalSize,
                                           qint64* copied)
{
    QByteArray buffer(kBlock, Qt::Uninitialized);
    QElapsedTimer sinceReport;
    sinceReport.start();
    qint64 reported = offset;
    while (!m_cancelRequested) {
        const qint64 read = source.read(buffer.data(), kBlock);
        if (read == 0)
            break;
        int errorNumber = 0;
        // A failed read leaves errorNumber at 0 and so counts as a write failure, not as a full
        // disk.
        if (read < 0 || !TFileWrite::WriteAll(destination, buffer.constData(), read, &errorNumber))
            return TFileWrite::IsDiskFull(errorNumber) ? DownErrorDiskFull : DownErrorWriteFailed;
        *copied += read;
        const qint64 elapsed = sinceReport.elapsed();
        if (!m_cancelRequested && elapsed > kReportMs) {
            // Bytes since the last report per second: 1048576 bytes in 512 ms give 2048000.
            const float speed = static_cast<float>(*copied - reported) / static_cast<float>(elapsed) * 1000.0F;
            reported = *copied;
            sinceReport.restart();
            emit copyPropress(static_cast<qulonglong>(*copied), static_cast<qulonglong>(totalSize),
                              static_cast<qulonglong>(speed));
        }
    }
    return DownErrorNone;
}
