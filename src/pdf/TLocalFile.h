/*
 * A book on disk can be read in two ways: Read and Seek work from a stored position, ReadAt from
 * the one its caller passes.
 */
#pragma once

#include "pdf/TAbstractFile.h"

#include <QFile>
#include <QMutex>

// A book on disk, opened read-only.
class TLocalFile : public TAbstractFile
{
    Q_OBJECT
public:
    explicit TLocalFile(const QString& path, QObject* parent = nullptr);
    ~TLocalFile() override;

    qint64 Read(char* data, qint64 maxSize) override;
    qint64 Write(const char* data, qint64 size) override;
    bool Seek(qint64 pos) override;
    qint64 Size() override;
    QString FileName() const override { return mPath; }
    qint64 ReadAt(qint64 pos, char* data, qint64 size) override;

private:
    QFile mFile;
    QString mPath;
    qint64 mPos = 0;
    // Not recursive, so a method holding it must not call another that locks it.
    QMutex mMutex;
};
