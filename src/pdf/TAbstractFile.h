#pragma once

#include "pdf/engine/IPdfByteSource.h"

#include <QObject>
#include <QString>
#include <atomic>

// The bytes of one book, on disk or fetched. ReadAt is the positioned read every reader uses.
class TAbstractFile : public QObject, public IPdfByteSource
{
    Q_OBJECT
public:
    explicit TAbstractFile(QObject* parent = nullptr);

    virtual qint64 Read(char* data, qint64 maxSize) = 0;
    virtual qint64 Write(const char* data, qint64 size) = 0;
    virtual bool Seek(qint64 pos) = 0;
    virtual qint64 Size() = 0;
    virtual QString FileName() const = 0;
    // Reads size bytes at pos under the source's lock; the count read, or -1.
    virtual qint64 ReadAt(qint64 pos, char* data, qint64 size) = 0;
    // Fails every later ReadAt and Size at once; callable from any thread.
    virtual void Abort();
    bool IsAborted() const { return mAborted.load(); }

    int64_t SourceSize() final;
    int64_t SourceReadAt(int64_t pos, char* data, int64_t size) final;

private:
    std::atomic<bool> mAborted{false};
};
