/*
 * Loads a picked file into memory once and makes file names fit for a part header. Read keeps the
 * name as it is on disk; cleaning it is a separate step for whoever writes the header.
 */
#include "libcoretools/TZAVUploadFile.h"

#include "platform/PlainFiles.h"

#include <QFile>
#include <QFileInfo>

TZAVUploadFile::ERead TZAVUploadFile::Read(const QString& path, qint64 limit, TZAVUploadFile& file)
{
    // A negative limit is raised to 0 below, as the cast to an unsigned size would turn it into a
    // huge one.
    std::string data;
    // The user picked the file, so a link to a picture is followed.
    const platform::EBoundedRead read = platform::ReadBoundedFile(QFile::encodeName(path).toStdString(),
                                                                  static_cast<std::size_t>(qMax<qint64>(limit, 0)),
                                                                  &data, platform::ELinks::Follow);
    if (read == platform::EBoundedRead::TooLarge)
        return ERead::TooLarge;
    if (read != platform::EBoundedRead::Read)
        return ERead::NotAFile;
    // Filled only after a successful read: a refusal leaves the caller's file unchanged.
    file.fileName = QFileInfo(path).fileName();
    file.data = QByteArray(data.data(), static_cast<int>(data.size()));
    return ERead::Read;
}

QString TZAVUploadFile::HeaderSafeName(QString name)
{
    for (QChar& c : name) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    }
    return name;
}
