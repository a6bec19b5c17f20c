/*
 * Decodes the fixed-offset device-information block into a TDeviceInfo and derives the texts other
 * code asks for. FromInfoBlock reads numbers and texts through the local helpers, which bring
 * unknown kinds and formats down to 0. It leaves drive at 0, so IsValid stays false until the
 * caller has set it.
 */
#include "device/TDeviceInfo.h"

#include <cstring>

namespace {

// Copying the bytes avoids an unaligned read, since the block is a plain byte pointer with no
// promised alignment.
template <typename T> T ReadAt(const std::uint8_t* block, int offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

// A text field ends at its first zero byte or at the end of its field, whichever comes first.
QString TextAt(const std::uint8_t* block, int offset, int size)
{
    const char* start = reinterpret_cast<const char*>(block + offset);
    const void* end = std::memchr(start, 0, static_cast<std::size_t>(size));
    const int length = end ? static_cast<int>(static_cast<const char*>(end) - start) : size;
    return QString::fromLocal8Bit(start, length);
}

// The block's 4 becomes 3 here; values other than 1, 2 and 4 become 0, which GetMediaFormatName
// reports as "invalid".
std::int32_t MediaFormatOf(std::int32_t value)
{
    switch (value) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    default:
        return 0;
    }
}

} // namespace

// The block must hold kBlockSize bytes, as the offsets are read without a length check.
TDeviceInfo TDeviceInfo::FromInfoBlock(const std::uint8_t* block)
{
    TDeviceInfo info;
    const std::int32_t kind = ReadAt<std::int32_t>(block, 0);
    info.kind = kind >= 1 && kind <= 3 ? kind : 0;
    info.serial = TextAt(block, 4, 32);
    info.model = TextAt(block, 36, 32);
    info.modelName = info.model;
    // Padded to 8 digits: 0x1A2B gives "00001a2b".
    info.firmwareNumber = QStringLiteral("%1").arg(ReadAt<std::uint32_t>(block, 68), 8, 16, QLatin1Char('0'));
    info.identifier = QByteArray(reinterpret_cast<const char*>(block + 72), 16);
    info.revision = RevisionOf(TextAt(block, 112, 512));
    info.storagePath = TextAt(block, 624, 128);
    info.mediaFormat = MediaFormatOf(ReadAt<std::int32_t>(block, 752));
    info.audioChannels = ReadAt<std::uint16_t>(block, 756);
    info.sampleRate = static_cast<std::int32_t>(ReadAt<std::uint32_t>(block, 760));
    info.bitRate = ReadAt<std::uint16_t>(block, 764);
    return info;
}

QString TDeviceInfo::RevisionOf(const QString& versionText)
{
    QString text = versionText.toLower();
    const int svn = text.indexOf(QLatin1String("svn"));
    if (svn >= 0)
        text = text.mid(svn);
    // With "V2 SVN:1234;x" the text is now "svn:1234;x"; the cut at the semicolon leaves
    // "svn:1234", and the part after the colon is "1234". A text without a colon gives an empty
    // revision, which makes the record invalid.
    text = text.trimmed().section(QLatin1Char(';'), 0, 0);
    return text.section(QLatin1Char(':'), 1, 1).toLower();
}

bool TDeviceInfo::IsValid() const
{
    return kind != 0 && drive != 0 && !serial.isEmpty() && !model.isEmpty() && !modelName.isEmpty()
           && !firmwareNumber.isEmpty() && !identifier.isEmpty() && !revision.isEmpty();
}

QString TDeviceInfo::GetDeviceId() const
{
    if (firmwareNumber.isEmpty() && identifier.isEmpty())
        return QString();
    return firmwareNumber + QString::fromLatin1(identifier.toHex());
}

QString TDeviceInfo::GetMediaFormatName() const
{
    if (mediaFormat == 2)
        return QStringLiteral("mp3");
    if (mediaFormat == 3)
        return QStringLiteral("ogg");
    // Format 1 ends here as well, not just unknown ones.
    return QStringLiteral("invalid");
}
