/*
 * Gives qpdf a seekable input over the caller's getBlock callback. Sequential reads, positioned
 * reads and the line-end search all get their bytes from BlockAt, which keeps four blocks and
 * replaces the least recently used one. The read position belongs to read, seek, unreadCh and
 * findAndSkipNextEOL; ReadAt leaves it alone but shares the cache. A failed callback is remembered
 * in m_failed and surfaces as an exception.
 */
#include "libpdflinks/TBlockInputSource.h"

#include "libpdflinks/ErrorReport.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace pdflinks {

// The length is capped at INT64_MAX so that all later offset arithmetic can stay signed.
TBlockInputSource::TBlockInputSource(const ZavFileAccess& access, const std::string& name)
    : m_access(access), m_name(name),
      m_size(access.fileLength > static_cast<unsigned long>(INT64_MAX) ? INT64_MAX
                                                                       : static_cast<int64_t>(access.fileLength))
{
}

// The returned reference holds only until the next BlockAt call, which may refill the same slot.
// The index must lie inside the file, or the computed length would not be positive; callers ensure
// this by checking their offset against m_size first.
const TBlockInputSource::TBlock& TBlockInputSource::BlockAt(int64_t index)
{
    for (TBlock& block : m_blocks) {
        if (block.index == index) {
            block.lastUse = ++m_useClock;
            return block;
        }
    }
    // Checked after the cache lookup: once a request has failed, a block that is not cached throws
    // here without calling getBlock again or reporting a second line.
    if (m_failed)
        throw std::runtime_error("the book could not be read");
    // Unused slots have lastUse 0 and the clock hands out values from 1, so empty slots are filled
    // before any block is evicted.
    TBlock& slot = *std::min_element(m_blocks.begin(), m_blocks.end(),
                                     [](const TBlock& a, const TBlock& b) { return a.lastUse < b.lastUse; });
    const int64_t start = index * kBlockSize;
    // The last block is usually short: in a file of 100,000 bytes, block 1 starts at 65,536 and
    // has 34,464 bytes.
    const int64_t length = std::min(kBlockSize, m_size - start);
    // The slot is disowned before its bytes are overwritten. If the callback fails halfway, no
    // later lookup can match the old index and return mixed contents.
    slot.index = -1;
    slot.bytes.resize(static_cast<size_t>(length));
    if (!m_access.getBlock(m_access.param, static_cast<unsigned long>(start), slot.bytes.data(),
                           static_cast<unsigned long>(length))) {
        m_failed = true;
        PDFLINKS_REPORT(kSourcePdfReader, "Failed to read block at %lld\n", static_cast<long long>(start));
        throw std::runtime_error("the book could not be read");
    }
    slot.index = index;
    slot.lastUse = ++m_useClock;
    return slot;
}

// Copies block by block and returns less than length only at the end of the file. Ten bytes from
// offset 65,530 take 6 from block 0 and 4 from block 1. The offset must not be negative.
size_t TBlockInputSource::ReadAt(int64_t offset, char* buffer, size_t length)
{
    size_t done = 0;
    while (done < length && offset < m_size) {
        const TBlock& block = BlockAt(offset / kBlockSize);
        const size_t inside = static_cast<size_t>(offset % kBlockSize);
        const size_t count = std::min(length - done, block.bytes.size() - inside);
        std::memcpy(buffer + done, block.bytes.data() + inside, count);
        done += count;
        offset += static_cast<int64_t>(count);
    }
    return done;
}

size_t TBlockInputSource::read(char* buffer, size_t length)
{
    last_offset = m_position;
    if (m_position < 0 || m_position >= m_size)
        return 0;
    const size_t count = ReadAt(m_position, buffer, length);
    m_position += static_cast<int64_t>(count);
    return count;
}

void TBlockInputSource::seek(qpdf_offset_t offset, int whence)
{
    // Any whence other than SEEK_END and SEEK_CUR counts from the start. With 1,000 bytes, seeking
    // -10 from SEEK_END gives 990. A target past the end is accepted, and read then returns 0
    // there.
    const int64_t base = whence == SEEK_END ? m_size : whence == SEEK_CUR ? m_position : 0;
    int64_t target = 0;
    if (__builtin_add_overflow(base, static_cast<int64_t>(offset), &target) || target < 0)
        throw std::runtime_error(m_name + ": seek outside the file");
    m_position = target;
}

// The source is read-only, so the character is ignored and only the position steps back.
void TBlockInputSource::unreadCh(char)
{
    if (m_position > 0)
        --m_position;
}

int64_t TBlockInputSource::FindEol(int64_t from)
{
    while (from < m_size) {
        const TBlock& block = BlockAt(from / kBlockSize);
        const unsigned char* begin = block.bytes.data();
        const unsigned char* end = begin + block.bytes.size();
        const unsigned char* at = std::find_if(begin + from % kBlockSize, end,
                                               [](unsigned char c) { return c == '\r' || c == '\n'; });
        // Without a match, at equals end and from becomes the start of the next block, or m_size
        // after the last one, which ends the loop.
        from = block.index * kBlockSize + (at - begin);
        if (at != end)
            return from;
    }
    return m_size;
}

qpdf_offset_t TBlockInputSource::findAndSkipNextEOL()
{
    // As qpdf's own sources: the offset of the next line end, leaving the position past all the
    // line-end characters that follow it.
    if (m_position >= m_size) {
        m_position = m_size;
        last_offset = m_size;
        return m_size;
    }
    const int64_t eol = FindEol(std::max<int64_t>(m_position, 0));
    m_position = eol;
    if (eol < m_size) {
        ++m_position;
        char c = 0;
        // The run of line ends may cross into another block, so it is read through ReadAt one byte
        // at a time. For "ab", CR, LF, LF, "cd" read from 0, the result is 2 and the position ends
        // at 5.
        while (m_position < m_size && ReadAt(m_position, &c, 1) == 1 && (c == '\r' || c == '\n'))
            ++m_position;
    }
    last_offset = m_position;
    return eol;
}

} // namespace pdflinks
