/*
 * Fetches the hot-area block of a book with libpdflinks and parses it into a list. Open creates
 * the parser and the reader, then reads and parses; the library pulls its bytes through ReadBlock
 * from the given file source. Close releases the handles and the raw buffer but not the parsed
 * items, which the caller frees after taking the list head.
 */
#include "pdf/TPdfLinkDataReader.h"

#include "pdf/TAbstractFile.h"

#include <cstdlib>

TPdfLinkDataReader::TPdfLinkDataReader() = default;

TPdfLinkDataReader::~TPdfLinkDataReader()
{
    Close();
}

bool TPdfLinkDataReader::Open(const QString& path, TAbstractFile* file)
{
    mPath = path;
    mFile = file;
    if (mReader) {
        CloseZAVDataReader(mReader);
        mReader = nullptr;
    }
    return OpenHandles() && ReadHotAreas();
}

// Replaces the parser but not the reader: a reader still open must be closed by the caller, as
// Open and Reopen do, or its handle would be lost.
bool TPdfLinkDataReader::OpenHandles()
{
    if (mParser)
        CloseParser(mParser);
    mParser = OpenParser();
    if (!mParser || !mFile)
        return false;
    const qint64 size = mFile->Size();
    if (size <= 0)
        return false;
    ZavFileAccess access{static_cast<unsigned long>(size), &TPdfLinkDataReader::ReadBlock, mFile};
    ZavReaderParam param{0, &access};
    // The temporary UTF-8 name lives only until this call returns.
    mReader = OpenZAVDataReader(mFile->FileName().toUtf8().constData(), &param);
    return mReader != nullptr;
}

bool TPdfLinkDataReader::ReadHotAreas()
{
    if (!mReader || !mParser)
        return false;
    // Without a buffer the call yields the size, which then sets the allocation for the real read
    // below.
    const int size = ReadZAVData(mReader, nullptr, 0, 1);
    if (size <= 0)
        return false;
    const int version = ReadZAVData(mReader, nullptr, 0, 2);
    std::free(mBuffer);
    mBuffer = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(size), 1));
    mBufferSize = size;
    if (!mBuffer || ReadZAVData(mReader, mBuffer, size, 1) <= 0)
        return false;
    return ParseHotlink(mParser, mBuffer, size, &mList, &version) != 0;
}

void TPdfLinkDataReader::GetHotList(ZavHotList& out) const
{
    out.count = mList.count;
    out.capacity = mList.capacity;
    out.items = mList.items;
}

void TPdfLinkDataReader::Close()
{
    if (mReader)
        CloseZAVDataReader(mReader);
    mReader = nullptr;
    std::free(mBuffer);
    mBuffer = nullptr;
    mBufferSize = 0;
    if (mParser)
        CloseParser(mParser);
    mParser = nullptr;
}

// Renews both handles only; the buffer and the parsed list stay as they were.
void TPdfLinkDataReader::Reopen()
{
    if (mReader)
        CloseZAVDataReader(mReader);
    mReader = nullptr;
    OpenHandles();
}

int TPdfLinkDataReader::ReadBlock(void* param, unsigned long position, unsigned char* buffer, unsigned long size)
{
    auto* file = static_cast<TAbstractFile*>(param);
    if (!file || !buffer)
        return 0;
    const qint64 total = file->Size();
    // The position is checked first so that the subtraction cannot wrap. With 100 bytes, position
    // 90 allows a size of up to 10.
    if (total < 0 || position > static_cast<unsigned long>(total)
        || size > static_cast<unsigned long>(total) - position)
        return 0;
    const qint64 want = static_cast<qint64>(size);
    // A short read is a failure: libpdflinks takes any non-zero answer as a full block.
    return file->ReadAt(static_cast<qint64>(position), reinterpret_cast<char*>(buffer), want) == want ? 1 : 0;
}
