/*
 * Passes size and positioned reads through to the concrete book until Abort, after which both
 * answer -1.
 */
#include "pdf/TAbstractFile.h"

TAbstractFile::TAbstractFile(QObject* parent) : QObject(parent) {}

void TAbstractFile::Abort()
{
    mAborted.store(true);
}

int64_t TAbstractFile::SourceSize()
{
    return IsAborted() ? -1 : Size();
}

int64_t TAbstractFile::SourceReadAt(int64_t pos, char* data, int64_t size)
{
    return IsAborted() ? -1 : ReadAt(pos, data, size);
}
