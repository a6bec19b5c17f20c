/*
 * Computes a file's MD5 digest and reports progress and the outcome by signals. StartTask runs the
 * whole job in the calling thread: it checks the path, claims m_running, then lets HashChunk feed
 * the file to OpenSSL chunk by chunk. StopTask only clears m_running, which the loop reads between
 * chunks. StartTask sets that flag and nothing but StopTask clears it, so after a completed run a
 * further StartTask is turned away.
 */
#include "libcoretools/TFileMD5Parse.h"

#include <QDebug>
#include <QFile>
#include <QVector>

#include <memory>
#include <openssl/evp.h>

namespace {
constexpr qint64 kChunkBytes = 5 * 1024 * 1024;
// Smaller reads keep the data in the processor's cache while it is hashed.
constexpr qint64 kReadBytes = 64 * 1024;

// OpenSSL's MD5 (hand-written assembly on x86-64), some 10 % faster than Qt's portable one.
using THash = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Reads and hashes up to one chunk; -1 on a read error, else the bytes read (0 at the end).
qint64 HashChunk(QFile& file, EVP_MD_CTX* hash, QVector<char>& buffer)
{
    qint64 inChunk = 0;
    // A read may return less than asked, so the loop counts the bytes really read. 5 MiB is 80
    // full reads of 64 KiB.
    while (inChunk < kChunkBytes) {
        const qint64 got = file.read(buffer.data(), kReadBytes);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        if (EVP_DigestUpdate(hash, buffer.constData(), static_cast<size_t>(got)) != 1)
            return -1;
        inChunk += got;
    }
    return inChunk;
}
} // namespace

TFileMD5Parse::TFileMD5Parse(const QString& path, bool flag, QObject* parent)
    : QObject(parent), m_flag(flag), m_path(path)
{
    // Queued connections to another thread can carry the status only once its type is registered
    // under this name.
    qRegisterMetaType<EZAVMD5Status>("EZAVMD5Status");
}

void TFileMD5Parse::Report(EZAVMD5Status status)
{
    // Stored before the signal, so a directly connected slot that calls Status() already sees the
    // new state.
    m_status = status;
    emit SigStateChanged(status);
}

void TFileMD5Parse::StartTask()
{
    if (m_path.trimmed().isEmpty()) {
        qCritical() << "TFileMD5Parse::StartTask local save path is empty ...";
        return Report(EZAVMD5Status::EmptyPath);
    }
    // exchange tests and sets in one step, so two simultaneous calls cannot both go on.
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
    THash hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!hash || EVP_DigestInit_ex(hash.get(), EVP_md5(), nullptr) != 1) {
        qCritical() << "TFileMD5Parse::StartTask no MD5 digest available";
        return Report(EZAVMD5Status::OpenFailed);
    }
    QVector<char> buffer(static_cast<int>(kReadBytes));
    qint64 hashed = 0;
    for (;;) {
        const qint64 got = HashChunk(file, hash.get(), buffer);
        if (got < 0) {
            qCritical().noquote()
                << QStringLiteral("TFileMD5Parse::StartTask read file failed, file path: %1").arg(m_path);
            return Report(EZAVMD5Status::OpenFailed);
        }
        if (got == 0)
            break;
        // A stop seen here drops the chunk just hashed without a progress report and leaves the
        // digest empty. A 12 MiB file reports 5, 10 and 12 MiB; an empty file reports no progress
        // and still finishes.
        if (!m_running.load())
            return Report(EZAVMD5Status::Stopped);
        hashed += got;
        emit SigProgress(hashed, m_totalSize);
    }
    file.close();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(hash.get(), digest, &length) != 1)
        return Report(EZAVMD5Status::OpenFailed);
    // Set before Finished is reported, so a slot can fetch it at once. The 16 digest bytes become
    // 32 lower-case hexadecimal digits.
    m_digest = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
    Report(EZAVMD5Status::Finished);
}

void TFileMD5Parse::StopTask()
{
    m_running.store(false);
}
