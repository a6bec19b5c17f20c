/*
 * Reads one file through a single QFile handle, whose position Read, Seek and ReadAt all move, so
 * each of them takes the mutex. Sequential reads keep their own position in mPos, which ReadAt
 * leaves alone.
 */
#include "pdf/TLocalFile.h"

#include <QMutexLocker>

TLocalFile::TLocalFile(const QString& path, QObject* parent) : TAbstractFile(parent), mFile(path), mPath(path)
{
    mFile.open(QIODevice::ReadOnly);
}

TLocalFile::~TLocalFile()
{
    mFile.close();
}

qint64 TLocalFile::Read(char* data, qint64 maxSize)
{
    QMutexLocker lock(&mMutex);
    // A ReadAt in between may have moved the handle, so its position is set anew from mPos.
    if (!mFile.seek(mPos))
        return -1;
    const qint64 n = mFile.read(data, maxSize);
    if (n > 0)
        mPos += n;
    return n;
}

qint64 TLocalFile::Write(const char* data, qint64 size)
{
    return mFile.write(data, size);
}

bool TLocalFile::Seek(qint64 pos)
{
    QMutexLocker lock(&mMutex);
    if (pos < 0 || pos >= mFile.size())
        return false;
    mPos = pos;
    return mFile.seek(pos);
}

qint64 TLocalFile::Size()
{
    QMutexLocker lock(&mMutex);
    return mFile.isOpen() ? mFile.size() : 0;
}

qint64 TLocalFile::ReadAt(qint64 pos, char* data, qint64 size)
{
    QMutexLocker lock(&mMutex);
    if (IsAborted() || !mFile.isOpen() || pos < 0 || size < 0 || !mFile.seek(pos))
        return -1;
    qint64 done = 0;
    while (done < size) {
        const qint64 n = mFile.read(data + done, size - done);
        if (n < 0)
            return -1;
        // End of file: the count returned is then smaller than size, which is not an error.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}
