#pragma once

#include "libpdflinks/PdfLinks.h"

#include <array>
#include <cstdint>
#include <qpdf/InputSource.hh>
#include <string>
#include <vector>

namespace pdflinks {

// qpdf's view of a book read through a getBlock callback. Reads go through a few cached blocks of
// 64 KiB aligned on their size, so each request lies inside the file and is at most 64 KiB. The
// first failing request is reported with its offset; every read after it fails too.
class TBlockInputSource : public InputSource
{
public:
    static constexpr int64_t kBlockSize = 64 * 1024;

    TBlockInputSource(const ZavFileAccess& access, const std::string& name);

    int64_t Size() const { return m_size; }
    bool Failed() const { return m_failed; }
    // Copies up to length bytes from offset without moving the read position; throws on failure.
    size_t ReadAt(int64_t offset, char* buffer, size_t length);

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return m_name; }
    qpdf_offset_t tell() override { return m_position; }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { m_position = 0; }
    size_t read(char* buffer, size_t length) override;
    void unreadCh(char ch) override;

private:
    struct TBlock {
        int64_t index = -1;
        uint64_t lastUse = 0;
        std::vector<unsigned char> bytes;
    };

    const TBlock& BlockAt(int64_t index);
    int64_t FindEol(int64_t from);

    ZavFileAccess m_access;
    std::string m_name;
    int64_t m_size = 0;
    int64_t m_position = 0;
    std::array<TBlock, 4> m_blocks;
    uint64_t m_useClock = 0;
    bool m_failed = false;
};

} // namespace pdflinks
