/*
 * Compares the bytes at an offset with a signature, taking them from the file when Match gets a
 * path and from the signature table when the path is empty.
 */
#include "libplayer/TSignatureMatcher.h"

#include "libplayer/TSignatureTable.h"

#include <QFile>
#include <QFileInfo>

namespace libplayer {

TSignatureMatcher::TSignatureMatcher(qint32 offset, const QByteArray& signature)
    : m_offset(offset), m_signature(signature)
{
}

bool TSignatureMatcher::Match(const QString& filePath) const
{
    if (m_signature.isEmpty())
        return true;
    return filePath.isEmpty() ? MatchData() : MatchFile(filePath);
}

bool TSignatureMatcher::IsMpegFrameHeader(const QByteArray& firstBytes)
{
    // Eleven set bits begin a frame: FF FB gives "FFFB" and matches, FF D8 gives "FFD8" and does
    // not.
    const QByteArray hex = firstBytes.left(2).toHex().toUpper();
    return hex.startsWith("FFF") || hex.startsWith("FFE");
}

bool TSignatureMatcher::MatchFile(const QString& filePath) const
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
        return false;
    // A file that ends inside the signature gives a shorter read, which cannot be equal.
    if (file.read(m_signature.size()) == m_signature)
        return true;
    if (QFileInfo(filePath).suffix().toUpper() != QLatin1String("MP3") || !file.seek(0))
        return false;
    return IsMpegFrameHeader(file.read(2));
}

bool TSignatureMatcher::MatchData() const
{
    // Read without locking: VerifyFileType already holds the mutex, and one thread cannot lock it
    // twice.
    const TSignatureTable& table = TSignatureTable::Instance();
    const QByteArray& data = table.DataLocked();
    if (data.isEmpty() || m_offset > data.size())
        return false;
    if (data.mid(m_offset, m_signature.size()) == m_signature)
        return true;
    return table.CurrentTypeLocked() == QLatin1String("MP3") && IsMpegFrameHeader(data);
}

} // namespace libplayer
