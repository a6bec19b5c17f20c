/*
 * Opens the file for appending, compares its size with the expected one and only then writes the
 * block. Start ends in one WriteFinished signal, whether the write succeeded, failed or was turned
 * down.
 */
#include "library/THttpDownloadWriter.h"

#include "library/TFileWrite.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>

THttpDownloadWriter::THttpDownloadWriter(const QString& filePath, const QByteArray& data, qint64 expectedSize)
    : m_filePath(filePath), m_data(data), m_expectedSize(expectedSize)
{
}

void THttpDownloadWriter::Start()
{
    QElapsedTimer timer;
    timer.start();
    qint64 written = 0;
    QFile file(m_filePath);
    errno = 0;
    // Append mode creates a missing file, so a first block with expected size 0 passes the size
    // test.
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered)) {
        m_errorNumber = errno;
        m_result = Failed;
    } else if (file.size() != m_expectedSize) {
        m_result = SizeMismatch;
    } else {
        m_result = TFileWrite::WriteAll(file, m_data.constData(), m_data.size(), &m_errorNumber) ? Written : Failed;
        written = m_result == Written ? m_data.size() : 0;
    }
    file.close();
    m_elapsedNs = timer.nsecsElapsed();
    emit WriteFinished(m_result == Written, written, static_cast<int>(m_elapsedNs / 1000000));
}
