/*
 * Reads a local file for the engine from a position kept apart from the QFile's own. PrepareData
 * opens the file and resets that position; read and seek then move it until Stop closes the file.
 */
#include "libplayer/TLocalFileIO.h"

#include "libplayer/TSignatureTable.h"

#include <QDebug>

namespace libplayer {

TLocalFileIO::~TLocalFileIO()
{
    closeGate();
    Stop();
}

void TLocalFileIO::PrepareData(QString filePath, QString /*key*/, QString /*strSavePath*/, qlonglong /*qFileSize*/)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(filePath);
    if (!m_file.open(QIODevice::ReadOnly)) {
        // Released before the signal: a directly connected slot that calls back into this object
        // would otherwise block on the mutex, which is not recursive.
        lock.unlock();
        qDebug() << "TLocalFileIO::PrepareData"
                 << "Error: open local file error !";
        // Without this the player would show its loading display for ever.
        emit sigShowErrorInfo(MissingMediaText());
        return;
    }
    SetUrl(filePath);
    m_size = m_file.size();
    m_position = 0;
    // Size and position are set by now, as a slot may start the engine at once.
    lock.unlock();
    emit sigPrepareFinished(filePath);
}

void TLocalFileIO::Stop()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_file.close();
}

bool TLocalFileIO::IsOpen()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_file.isOpen();
}

qint64 TLocalFileIO::read(char* data, qint64 maxSize)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_file.isOpen() || !m_file.seek(m_position))
        return -1;
    // Reading 512 bytes at position 1000 moves it to 1512; at the end of the file count is 0 and
    // it stays.
    const qint64 count = m_file.read(data, maxSize);
    if (count > 0)
        m_position += count;
    return count;
}

bool TLocalFileIO::seek(qint64 offset, int /*from*/)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_position = offset;
    return m_file.seek(offset);
}

bool TLocalFileIO::verifyFileType(const QString& filePath, const QString& suffix)
{
    return TSignatureTable::Instance().VerifyFileType(filePath, suffix);
}

} // namespace libplayer
