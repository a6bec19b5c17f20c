#pragma once

#include <QByteArray>
#include <QtGlobal>

class QFile;

// Whole writes to a file opened unbuffered, with the system's reason when one fails.
namespace TFileWrite {

// A larger write goes to the system in pieces of this size. The page cache sizes the pages it
// takes for a write by the write's length: pieces of 1 MiB are served from memory at hand, where
// one write of many MiB asks for large blocks of free memory, which a virtual machine's host may
// have taken back and must fault in again, page by page (measured on a guest that reports its
// free memory: 8 ms against 30 ms for 20 MiB).
constexpr qint64 kWritePiece = 1 << 20;

// Writes all bytes; on a failure *errorNumber is the system's error number (0 when unknown).
bool WriteAll(QFile& file, const char* data, qint64 size, int* errorNumber);
// The error means the disk (or the user's quota on it) is full.
bool IsDiskFull(int errorNumber);

} // namespace TFileWrite
