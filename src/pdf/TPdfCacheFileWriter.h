#pragma once

#include <QString>

class QFile;

// Writes one cache file.
class TPdfCacheFileWriter
{
public:
    TPdfCacheFileWriter() = default;
    ~TPdfCacheFileWriter();
    TPdfCacheFileWriter(const TPdfCacheFileWriter&) = delete;
    TPdfCacheFileWriter& operator=(const TPdfCacheFileWriter&) = delete;

    bool Open(const QString& path);
    // 0 when every byte reached the file, -1 otherwise.
    int Write(const char* data, int length);
    void Close();
    void CloseAndRelease();

private:
    QFile* mFile = nullptr;
    bool mOpen = false;
};
