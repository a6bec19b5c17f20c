#pragma once

#include "libpdflinks/PdfLinks.h"

#include <QString>

class TAbstractFile;

// Reads a book's hot-area data through libpdflinks over the book's own file source. Used as a
// local for one load: Open, GetHotList, Close.
class TPdfLinkDataReader
{
public:
    TPdfLinkDataReader();
    ~TPdfLinkDataReader();
    TPdfLinkDataReader(const TPdfLinkDataReader&) = delete;
    TPdfLinkDataReader& operator=(const TPdfLinkDataReader&) = delete;

    bool Open(const QString& path, TAbstractFile* file);
    bool OpenHandles();
    bool ReadHotAreas();
    // The list head; the items stay where libpdflinks put them and belong to the caller.
    void GetHotList(ZavHotList& out) const;
    void Close();
    void Reopen();

    // libpdflinks' block callback: 1 only when the whole block was read.
    static int ReadBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size);

private:
    QString mPath;
    ZavDataReader* mReader = nullptr;
    ZavParser* mParser = nullptr;
    unsigned char* mBuffer = nullptr;
    int mBufferSize = 0;
    ZavHotList mList{};
    TAbstractFile* mFile = nullptr;
};
