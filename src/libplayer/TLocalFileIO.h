#pragma once

#include "libplayer/TMediaIO.h"

#include <QFile>
#include <mutex>

namespace libplayer {

// The media input over a local file. Prepared and stopped on the GUI thread; read and seek come
// from the engine's reading thread.
class TLocalFileIO : public TMediaIO
{
    Q_OBJECT
public:
    TLocalFileIO() = default;
    ~TLocalFileIO() override;

    void PrepareData(QString filePath, QString key, QString strSavePath = QString(), qlonglong qFileSize = 0) override;
    void Stop() override;
    bool IsOpen() override;
    qint64 read(char* data, qint64 maxSize) override;
    bool seek(qint64 offset, int from = SEEK_SET) override;

    static bool verifyFileType(const QString& filePath, const QString& suffix);

private:
    std::mutex m_lock;
    QFile m_file;
};

} // namespace libplayer
