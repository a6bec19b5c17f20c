#include "libcoretools/TFileMD5Parse.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QVector>

namespace {
constexpr qint64 kChunkBytes = 5 * 1024 * 1024;
// Smaller reads keep the data in the processor's cache while it is hashed.
constexpr qint64 kReadBytes = 64 * 1024;

// Reads and hashes up to one chunk; -1 on a read error, else the bytes read (0 at the end).
qint64 HashChunk(QFile& file, QCryptographicHash& hash, QVector<char>& buffer)
{
    qint64 inChunk = 0;
    while (inChunk < kChunkBytes) {
        const qint64 got = file.read(buffer.data(), kReadBytes);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        hash.addData(buffer.constData(), static_cast<int>(got));
        inChunk += got;
    }
    return inChunk;
}
} // namespace

TFileMD5Parse::TFileMD5Parse(const QString& path, bool flag, QObject* parent)
    : QObject(parent), m_flag(flag), m_path(path)
{
    qRegisterMetaType<EZAVMD5Status>("EZAVMD5Status");
}

void TFileMD5Parse::Report(EZAVMD5Status status)
{
    m_status = status;
    emit SigStateChanged(status);
}

void TFileMD5Parse::StartTask()
{
    if (m_path.trimmed().isEmpty()) {
        qCritical() << "TFileMD5Parse::StartTask local save path is empty ...";
        return Report(EZAVMD5Status::EmptyPath);
    }
    if (m_running.exchange(true)) {
        qWarning() << "TFileMD5Parse::StartTask task is running ...";
        return;
    }
    m_digest.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << QStringLiteral("TFileMD5Parse::StartTask open file failed, file path: %1").arg(m_path);
        return Report(EZAVMD5Status::OpenFailed);
    }
    m_totalSize = file.size();
    QCryptographicHash hash(QCryptographicHash::Md5);
    QVector<char> buffer(static_cast<int>(kReadBytes));
    qint64 hashed = 0;
    for (;;) {
        const qint64 got = HashChunk(file, hash, buffer);
        if (got < 0) {
            qCritical().noquote()
                << QStringLiteral("TFileMD5Parse::StartTask read file failed, file path: %1").arg(m_path);
            return Report(EZAVMD5Status::OpenFailed);
        }
        if (got == 0)
            break;
        if (!m_running.load())
            return Report(EZAVMD5Status::Stopped);
        hashed += got;
        emit SigProgress(hashed, m_totalSize);
    }
    file.close();
    m_digest = QString::fromLatin1(hash.result().toHex());
    Report(EZAVMD5Status::Finished);
}

void TFileMD5Parse::StopTask()
{
    m_running.store(false);
}
