#include "library/TFileWrite.h"

#include <QFile>
#include <cerrno>

namespace TFileWrite {

bool WriteAll(QFile& file, const char* data, qint64 size, int* errorNumber)
{
    *errorNumber = 0;
    errno = 0;
    // Unbuffered, so the failing system write is the last call that set errno.
    const qint64 written = file.write(data, size);
    if (written == size)
        return true;
    *errorNumber = errno;
    return false;
}

bool IsDiskFull(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

} // namespace TFileWrite
