#include "library/TFileWrite.h"

#include <QFile>
#include <cerrno>

namespace TFileWrite {

bool WriteAll(QFile& file, const char* data, qint64 size, int* errorNumber)
{
    *errorNumber = 0;
    for (qint64 done = 0; done < size;) {
        const qint64 piece = qMin(kWritePiece, size - done);
        errno = 0;
        // Unbuffered, so the failing system write is the last call that set errno.
        if (file.write(data + done, piece) != piece) {
            *errorNumber = errno;
            return false;
        }
        done += piece;
    }
    return true;
}

bool IsDiskFull(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

} // namespace TFileWrite
