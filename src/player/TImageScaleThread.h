#pragma once

#include <QImage>
#include <QSize>
#include <QThread>

#include <functional>

// Reads an image's header off the GUI thread; an image too big to decode whole is read reduced
// and written as PNG to the target path. Sizes a decoder would have to allocate whole without
// bound are refused.
class TImageScaleThread : public QThread
{
    Q_OBJECT
public:
    TImageScaleThread(const QString& source, const QString& targetPath);

    static int BitsPerPixel(QImage::Format format);
    // Below this many bytes an image is shown from its own file.
    static constexpr qint64 kScaleLimit = 104857600;
    // Tests: runs on each thread before it reads its source (it may hold the thread there); an
    // empty function removes it. Set only while no scale thread runs.
    static void SetStartHookForTest(std::function<void(const QString& source)> hook);

signals:
    void scaleFinished(bool bSuccess, QString strUrl, QString strFilePath);

protected:
    void run() override;

private:
    bool Acceptable(const QSize& size, const QByteArray& format, qint64 estimate) const;
    QSize HeaderSize(const QByteArray& format) const;

    QString m_source;
    QString m_targetPath;
};
