#pragma once

#include <QByteArray>

class QFile;

// Whole writes to a file opened unbuffered, with the system's reason when one fails.
namespace TFileWrite {

// Writes all bytes; on a failure *errorNumber is the system's error number (0 when unknown).
bool WriteAll(QFile& file, const char* data, qint64 size, int* errorNumber);
// The error means the disk (or the user's quota on it) is full.
bool IsDiskFull(int errorNumber);

} // namespace TFileWrite
