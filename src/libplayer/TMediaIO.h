#pragma once

#include "libplayer/av/MediaIO.h"

#include <QString>
#include <atomic>
#include <mutex>

namespace libplayer {

// The base of libplayer's media inputs: the media's path or URL, the reading position and the
// size, shared between the thread that prepares the input and the engine's reading thread.
class TMediaIO : public AV::MediaIO
{
    Q_OBJECT
public:
    TMediaIO();
    ~TMediaIO() override;

    QString name() const override { return QString(); }
    bool isSeekable() const override { return true; }
    bool isWritable() const override { return true; }
    qint64 write(const char* data, qint64 maxSize) override;
    qint64 position() const override { return m_position; }
    qint64 size() const override { return m_size; }

    // Opens the media; ends with sigPrepareFinished (filePath) or sigShowErrorInfo. key is unused.
    Q_INVOKABLE virtual void PrepareData(QString filePath, QString key, QString strSavePath = QString(),
                                         qlonglong qFileSize = 0) = 0;
    Q_INVOKABLE virtual void Stop() = 0;
    virtual bool IsOpen() = 0;

    // The text shown when a media cannot be read.
    static QString MissingMediaText();
    // The cache's drive cannot hold the media.
    static QString NoSpaceText();

signals:
    void sigShowErrorInfo(QString errorInfo);
    void sigPrepareFinished(QString strUrl);

protected:
    QString GetUrl() const;
    void SetUrl(const QString& url);

    std::atomic<qint64> m_position{0};
    std::atomic<qint64> m_size{0};

private:
    mutable std::mutex m_urlLock;
    QString m_url;
};

} // namespace libplayer
