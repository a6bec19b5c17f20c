#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The main program's record of one opened pen, mostly taken from devicehub's 776-byte
// device-information block. A plain value, copied freely.
struct TDeviceInfo {
    static constexpr int kBlockSize = 776;

    // The fields the block holds; drive and the names filled later stay empty.
    static TDeviceInfo FromInfoBlock(const std::uint8_t* block);
    // The revision number inside a version text: "... svn:1234;..." gives "1234".
    static QString RevisionOf(const QString& versionText);
    bool IsValid() const;
    // The pen's id in usage records: the brand id text, then the identifier as 32 lower-case
    // hexadecimal digits; empty for a default record.
    QString GetDeviceId() const;
    // The audio format the download service is asked for: "mp3", "ogg" or "invalid".
    QString GetMediaFormatName() const;
    // The pen's goods folder as the pen names it ("E:\\Book").
    QString GetDownloadPath() const { return storagePath; }

    std::int32_t kind = 0;  // 1 pen reader, 2 book disk, 3
    std::int32_t drive = 0; // the drive letter's character code; the device's handle
    QString serial;
    QString model;
    QString modelName;
    QString firmwareNumber; // 8 lower-case hexadecimal digits
    QString brandName;
    QString bindUserId;
    QString bindUserName;
    QByteArray identifier; // 16 bytes
    QString revision;
    QString storagePath;
    std::int32_t mediaFormat = 0; // 1 WAV, 2 MP3, 3 OGG
    std::int32_t audioChannels = 0;
    std::int32_t sampleRate = 0;
    std::int32_t bitRate = 0;
};
