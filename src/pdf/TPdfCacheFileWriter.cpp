/*
 * Owns one QFile at a time, which Open creates, Write fills and CloseAndRelease or the destructor
 * deletes.
 */
#include "pdf/TPdfCacheFileWriter.h"

#include <QFile>

TPdfCacheFileWriter::~TPdfCacheFileWriter()
{
    CloseAndRelease();
}

bool TPdfCacheFileWriter::Open(const QString& path)
{
    // A second Open first lets go of the earlier file.
    CloseAndRelease();
    mFile = new QFile(path);
    // Unbuffered, so a full disk shows at the write that hits it.
    mOpen = mFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    if (!mOpen) {
        delete mFile;
        mFile = nullptr;
    }
    return mOpen;
}

int TPdfCacheFileWriter::Write(const char* data, int length)
{
    if (!mOpen || !mFile || length < 0)
        return -1;
    // A short write counts as a failure; a length of 0 succeeds.
    return mFile->write(data, length) == length ? 0 : -1;
}

void TPdfCacheFileWriter::Close()
{
    if (mOpen && mFile)
        mFile->close();
    mOpen = false;
}

void TPdfCacheFileWriter::CloseAndRelease()
{
    Close();
    delete mFile;
    mFile = nullptr;
}
