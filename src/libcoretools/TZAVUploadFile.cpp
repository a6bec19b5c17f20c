#include "libcoretools/TZAVUploadFile.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>

TZAVUploadFile::ERead TZAVUploadFile::Read(const QString& path, qint64 limit, TZAVUploadFile& file)
{
    std::string data;
    bool tooLarge = false;
    if (!platform::ReadRegularFile(QFile::encodeName(path).toStdString(), static_cast<std::size_t>(limit), data,
                                   tooLarge))
        return ERead::NotAFile;
    if (tooLarge)
        return ERead::TooLarge;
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
