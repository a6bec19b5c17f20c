#pragma once

#include "library/TDownErrorCode.h"

#include <QString>
#include <QThread>
#include <atomic>

class QFile;

// Copies one file on a thread of its own in 64 KiB blocks, with progress about twice a second.
// A destination whose last 16 bytes match the source at the same place is resumed behind
// them; any other destination is written afresh from byte 0.
class TCopyFileThread : public QThread
{
    Q_OBJECT
public:
    TCopyFileThread() = default;
    ~TCopyFileThread() override;

    // False while a copy runs (nothing changes).
    bool StartCopy(const QString& source, const QString& destination, qint64 reserved);
    void Cancel() { m_cancelRequested = true; }

signals:
    void copyStarted();
    void copyPropress(qulonglong copied, qulonglong totalSize, qulonglong speed);
    void copyEnded(TDownErrorCode result);

protected:
    void run() override;

private:
    TDownErrorCode Copy();
    qint64 ResumeOffset(QFile& source) const;
    TDownErrorCode CopyBlocks(QFile& source, QFile& destination, qint64 offset, qint64 totalSize, qint64* copied);

    QString m_source;
    QString m_destination;
    std::atomic<bool> m_cancelRequested{true};
    // From StartCopy until the copy's end is about to be reported.
    std::atomic<bool> m_copying{false};
    qint64 m_reserved = 0;
};
