/*
 * Offers one reading interface over a file named by path or an already open stdio stream, and
 * lists the stored members of a ZIP archive by walking its local headers. A file given by path
 * must be opened with mOpen() before seek(), tell() and read() work; it keeps its position in
 * m_position, while a stream uses its own. getZipEntryInfo() calls readZipEntry() repeatedly,
 * which moves the position from header to header and clears its more flag to stop. The free
 * functions at the end examine, load or cut whole files and split path texts.
 */
#include "libzavx-universal/containers/ZAVFile.h"

#include "libzavx-universal/ZAVMisc.h"
#include "libzavx-universal/containers/ZAVByteOrder.h"

#include <algorithm>
#include <cerrno>
#include <utility>

using zavbytes::le16;
using zavbytes::le32;
using zavbytes::le64;

namespace {

const uint32_t kLocalHeaderSig = 0x04034B50u;
const uint32_t kCentralHeaderSig = 0x02014B50u;
const uint32_t kDescriptorSig = 0x08074B50u;
const uint32_t kEndOfDirectorySig = 0x06054B50u;
const int kLocalHeaderSize = 30;

// The 64-bit size of a ZIP64 member: the first value of the extra record with id 1.
uint64_t zip64Length(const std::vector<uint8_t>& extra)
{
    size_t position = 0;
    // Each extra record is a two-byte id, a two-byte data size and the data, so at least four
    // bytes must remain to read its head.
    while (position + 4 <= extra.size()) {
        const uint16_t id = le16(&extra[position]);
        const size_t dataSize = le16(&extra[position + 2]);
        // A record claiming more data than the field holds ends the search before anything is read
        // outside it.
        if (position + 4 + dataSize > extra.size())
            break;
        if (id == 1 && dataSize >= 8)
            return le64(&extra[position + 4]);
        position += 4 + dataSize;
    }
    return 0;
}

} // namespace

ZAVFile::ZAVFile() : m_path(".") {}

ZAVFile::ZAVFile(const std::string& path)
    : m_path(path), m_size(fileSize(path)), m_suffix(suffixOf(path)), m_handleType(HANDLE_SYSTEM)
{
    m_hasData = m_size > 0;
}

// Takes the stream over: close() and the destructor call fclose on it. Once closed it cannot be
// opened again, as a file given by path can.
ZAVFile::ZAVFile(FILE* stream) : m_path(), m_hasData(true), m_handleType(HANDLE_STREAM), m_stream(stream)
{
    if (!stream)
        return;
    // The size is found by seeking to the end, so the caller's position is noted and restored.
    const off_t here = ftello(stream);
    if (fseeko(stream, 0, SEEK_END) == 0)
        m_size = ftello(stream);
    if (here >= 0)
        fseeko(stream, here, SEEK_SET);
}

ZAVFile::~ZAVFile()
{
    close();
}

ZAVFile::ZAVFile(ZAVFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_hasData(other.m_hasData), m_size(other.m_size),
      m_suffix(std::move(other.m_suffix)), m_handleType(other.m_handleType), m_stream(other.m_stream),
      m_handle(std::move(other.m_handle)), m_position(other.m_position), m_errno(other.m_errno)
{
    // Without this the destructor of the moved-from object would close the stream its new owner is
    // using.
    other.m_stream = nullptr;
    other.m_handleType = HANDLE_NONE;
}

ZAVFile& ZAVFile::operator=(ZAVFile&& other) noexcept
{
    if (this != &other) {
        // What this object holds must be closed before its stream pointer is overwritten, or that
        // stream would leak.
        close();
        m_path = std::move(other.m_path);
        m_hasData = other.m_hasData;
        m_size = other.m_size;
        m_suffix = std::move(other.m_suffix);
        m_handleType = other.m_handleType;
        m_stream = other.m_stream;
        m_handle = std::move(other.m_handle);
        m_position = other.m_position;
        m_errno = other.m_errno;
        other.m_stream = nullptr;
        other.m_handleType = HANDLE_NONE;
    }
    return *this;
}

bool ZAVFile::mOpen(int mode)
{
    switch (m_handleType) {
    case HANDLE_SYSTEM: {
        // An open file is returned as it is, whatever the mode; to change from reading to writing,
        // close it first.
        if (m_handle.IsOpen())
            return true;
        const platform::EOpenMode how = (mode == 1 || mode == 2) ? platform::EOpenMode::ReadWrite
                                                                 : platform::EOpenMode::Read;
        if (!m_handle.Open(m_path, how)) {
            m_errno = m_handle.LastError();
            ZAV_ERROR("CreateFile(%s) with returned error(%d)\n", m_path.c_str(), m_errno);
            zavSetLastError(ZAV_ERR_OPEN_FILE);
            return false;
        }
        // Bounds are checked against the file as it is now, not as it was when registered.
        m_size = m_handle.Size();
        m_hasData = m_size > 0;
        // Reopening starts at the beginning; a position from before the close is not kept.
        m_position = 0;
        return true;
    }
    case HANDLE_STREAM:
        return m_stream != nullptr;
    case HANDLE_NONE:
        return false;
    default:
        ZAV_WARN("Unexpected handleType.\n");
        return false;
    }
}

void ZAVFile::close()
{
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    m_handle.Close();
}

bool ZAVFile::isOpen() const
{
    if (m_handleType == HANDLE_STREAM)
        return m_stream != nullptr;
    return m_handleType == HANDLE_SYSTEM && m_handle.IsOpen();
}

int64_t ZAVFile::seek(int64_t offset)
{
    if (offset < 0 || !isOpen())
        return -1;
    if (m_handleType == HANDLE_STREAM) {
        if (fseeko(m_stream, static_cast<off_t>(offset), SEEK_SET) != 0) {
            m_errno = errno;
            return -1;
        }
        return ftello(m_stream);
    }
    // Only the number changes here, and it may lie past the end; the file itself is reached when
    // read() passes the position to ReadAt.
    m_position = offset;
    return m_position;
}

int64_t ZAVFile::tell() const
{
    if (!isOpen())
        return -1;
    return m_handleType == HANDLE_STREAM ? int64_t(ftello(m_stream)) : m_position;
}

int64_t ZAVFile::seekEnd()
{
    if (!isOpen())
        return -1;
    if (m_handleType == HANDLE_STREAM)
        return fseeko(m_stream, 0, SEEK_END) == 0 ? int64_t(ftello(m_stream)) : -1;
    m_position = m_handle.Size();
    return m_position;
}

int64_t ZAVFile::read(void* buffer, int64_t length)
{
    if (length <= 0 || !isOpen())
        return 0;
    if (m_handleType == HANDLE_STREAM) {
        // A short count may simply be the end of the stream, so ferror decides whether an error is
        // recorded.
        const size_t n = std::fread(buffer, 1, static_cast<size_t>(length), m_stream);
        if (n < static_cast<size_t>(length) && std::ferror(m_stream))
            m_errno = errno;
        return static_cast<int64_t>(n);
    }
    const int64_t n = m_handle.ReadAt(m_position, buffer, static_cast<size_t>(length));
    if (n < 0) {
        m_errno = m_handle.LastError();
        // A failed read looks like the end of the file to the caller. errno is set as well because
        // formatLastError() takes its text from there.
        errno = m_errno;
        return 0;
    }
    m_position += n;
    return n;
}

int64_t ZAVFile::readContent(void* buffer, int64_t length)
{
    return read(buffer, length);
}

ZAVBuffer ZAVFile::readBuffer(int64_t length)
{
    ZAVBuffer buffer;
    if (!m_hasData || m_size == 0 || m_handleType == HANDLE_NONE || length < 0)
        return buffer;
    // Length 0 asks for everything from the current position. With 100 bytes in the file and
    // position 40, both 0 and 80 end up as 60.
    int64_t wanted = length == 0 ? m_size : length;
    const int64_t position = tell();
    // Never allocate for bytes the file does not have.
    if (m_size > 0 && position >= 0)
        wanted = std::min(wanted, std::max<int64_t>(0, m_size - position));
    if (wanted <= 0)
        return buffer;
    buffer.data = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(wanted));
    buffer.length = read(buffer.data->data(), wanted);
    // After a short read the vector shrinks, so its size and buffer.length agree.
    buffer.data->resize(static_cast<size_t>(buffer.length));
    return buffer;
}

bool ZAVFile::getZipEntryInfo(int64_t start, int64_t end, std::vector<ZipMember>& entries)
{
    entries.clear();
    // A file that was already open stays open afterwards, but its read position has moved.
    const bool opened = !isOpen();
    if (opened && !mOpen(0)) {
        ZAV_WARN("file(%s) open failed.\n", m_path.c_str());
        return false;
    }
    // A negative end means the whole file. This must follow mOpen(), which refreshes m_size.
    if (end < 0 || (m_size >= 0 && end > m_size))
        end = m_size;
    // Tells callers whether the walk met the central directory or just ran out of headers, since
    // both cases return true.
    m_walkReachedDirectory = false;
    int64_t position = start;
    bool more = true;
    bool ok = true;
    // The loop ends because each step that sets more also moves the position on by at least the 30
    // header bytes.
    while (ok && more)
        ok = readZipEntry(position, end, entries, more);
    if (opened)
        close();
    return ok;
}

// One local header at position. Only stored members are listed: their bytes are served straight
// from the archive. An encrypted member is stepped over. A member cut off by the end (of the
// file, or of the archive inside it) ends the walk as the end would.
bool ZAVFile::readZipEntry(int64_t& position, int64_t end, std::vector<ZipMember>& entries, bool& more)
{
    // True with more cleared means the listing ends here normally; false means the archive uses
    // something the walk does not support. Members listed before either end stay in entries.
    more = false;
    uint8_t head[kLocalHeaderSize];
    if (end < 0 || position > end - kLocalHeaderSize || seek(position) != position
        || readContent(head, kLocalHeaderSize) < kLocalHeaderSize)
        return true;
    const uint32_t sig = le32(head);
    if (sig == kCentralHeaderSig || sig == kEndOfDirectorySig) {
        m_walkReachedDirectory = true;
        return true;
    }
    if (sig != kLocalHeaderSig) {
        ZAV_INFO("sig(0x%08x) is not 0x%08x, maybe it's the end.\n", sig, kLocalHeaderSig);
        return true;
    }
    const uint16_t flags = le16(head + 6);
    const uint16_t method = le16(head + 8);
    const uint32_t packedSize = le32(head + 18);
    const uint16_t nameLength = le16(head + 26);
    const uint16_t extraLength = le16(head + 28);
    const bool encrypted = flags & 0x01;
    // A stored member has equal sizes. Encryption adds bytes to the packed size, so encrypted
    // members are exempt.
    if (packedSize != le32(head + 22) && !encrypted) {
        ZAV_INFO("compressed size does not equal to uncompressed size, stop parsing\n");
        return false;
    }
    std::string name(nameLength, '\0');
    if (readContent(name.data(), nameLength) < nameLength)
        return true;
    // The name ends at its first zero byte, while the offset below still uses the full nameLength.
    name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
    // Info-ZIP gives an encrypted member both its sizes and a data descriptor after it.
    const bool descriptor = flags & 0x08;
    // A descriptor is accepted only if the header already holds a usable size; otherwise the end
    // of the data would be unknown.
    if (descriptor && !(encrypted && packedSize != 0 && packedSize != 0xFFFFFFFFu)) {
        ZAV_WARN("Unexpected flags %02x from file_head (%s), stop parsing...\n", flags, m_path.c_str());
        return false;
    }
    if (method != 0 && !encrypted) {
        ZAV_INFO("compression method(%u) of %s is not stored, stop parsing\n", method, name.c_str());
        return false;
    }
    if (encrypted && packedSize == 0xFFFFFFFFu) {
        ZAV_INFO("member %s is encrypted with ZIP64 sizes, stop parsing\n", name.c_str());
        return false;
    }
    uint64_t length = packedSize; // of an encrypted member: the bytes to step over
    // 0xFFFFFFFF marks a size kept in the ZIP64 extra record. The name has just been read, so the
    // stream or file position is at the extra field.
    if (packedSize == 0xFFFFFFFFu) {
        std::vector<uint8_t> extra(extraLength);
        if (readContent(extra.data(), extraLength) < extraLength)
            return true;
        length = zip64Length(extra);
    }
    // The data follows the header, name and extra field: a header at 0 with a 5-byte name and no
    // extra field puts it at 35, and 10 data bytes put the next header at 45.
    const uint64_t offset = uint64_t(position) + kLocalHeaderSize + nameLength + extraLength;
    // The offset is compared first so that the unsigned subtraction cannot wrap. With end 100 and
    // offset 90, a length of 20 is refused because only 10 bytes remain.
    if (offset > uint64_t(end) || length > uint64_t(end) - offset) {
        ZAV_INFO("member %s runs past the end of the file, stop parsing\n", name.c_str());
        return true;
    }
    position = int64_t(offset + length);
    if (descriptor)
        position += descriptorLength(position);
    more = true;
    // The position already points behind this member, so the walk goes on with the next one.
    if (encrypted) {
        ZAV_INFO("member %s is encrypted, not listed\n", name.c_str());
        return true;
    }
    ZAV_DEBUG("entryName: %s, offset: %lld, len: %lld\n", name.c_str(), (long long)offset, (long long)length);
    entries.push_back(ZipMember{name, length, offset, suffixOf(name)});
    return true;
}

// The data descriptor at position: its signature is optional.
int64_t ZAVFile::descriptorLength(int64_t position)
{
    uint8_t sig[4] = {0};
    const bool signedOne = seek(position) == position && readContent(sig, 4) == 4 && le32(sig) == kDescriptorSig;
    // The checksum and two sizes take 4 bytes each, 12 in all, and a signature adds 4 more.
    return signedOne ? 16 : 12;
}

bool canOpenForRead(const std::string& path)
{
    // Actually opens the file, so one that exists but may not be read gives false.
    platform::TFileHandle file;
    return file.Open(path, platform::EOpenMode::Read);
}

int64_t fileSize(const std::string& path)
{
    return platform::FileSize(path);
}

bool pathExists(const std::string& path)
{
    return platform::PathExists(path);
}

bool readWholeFile(const std::string& path, ZAVBuffer& buffer)
{
    ZAVFile file(path);
    if (!file.mOpen(0))
        return false;
    // The result reports only that the file opened; an empty file gives true and an empty buffer.
    buffer = file.readBuffer(0);
    file.close();
    return true;
}

bool truncateFile(const std::string& path, int64_t size)
{
    return platform::TruncateFile(path, size);
}

std::string suffixOf(const std::string& text)
{
    const size_t dot = text.rfind('.');
    // "a.b.zav" gives "zav", and a text without a dot is returned whole. Separators are not
    // considered, so "x.d/name" gives "d/name".
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

std::string withoutSuffix(const std::string& text)
{
    const size_t dot = text.rfind('.');
    // Only the last suffix goes: "a.b.zav" becomes "a.b".
    return dot == std::string::npos ? text : text.substr(0, dot);
}

std::string dirOf(const std::string& text)
{
    const size_t separator = text.find_last_of("/\\");
    // The separator is kept, so a file name can be appended directly: "books/x.zav" gives
    // "books/". A bare name gives an empty text.
    return separator == std::string::npos ? std::string() : text.substr(0, separator + 1);
}

std::string fileNameOf(const std::string& text)
{
    const size_t separator = text.find_last_of("/\\");
    return separator == std::string::npos ? text : text.substr(separator + 1);
}

std::string formatLastError()
{
    // errno is copied before anything else runs, because later calls may change it.
    const int code = errno;
    return code == 0 ? std::string() : platform::ErrorText(code);
}
