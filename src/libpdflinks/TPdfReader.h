#pragma once

#include "libpdflinks/PdfLinks.h"
#include "libpdflinks/TBlockInputSource.h"
#include "libpdflinks/TLimitedPipeline.h"
#include "libpdflinks/TObjectStreams.h"
#include "platform/FileHandle.h"

#include <memory>
#include <qpdf/QPDF.hh>
#include <string>

namespace pdflinks {

// One open book: its qpdf document over the caller's getBlock or the file at the path, and the
// hot-area data block, decoded on the first read and kept until close.
class TPdfReader
{
public:
    // The decoded block may not pass this size; real books hold a few megabytes.
    static constexpr size_t kMaxDataSize = 16 * 1024 * 1024;

    // Null on failure, after its line.
    static std::unique_ptr<TPdfReader> Open(const char* path, const ZavFileAccess* access);

    // ReadZAVData's type 1 and type 2.
    int ReadData(unsigned char* buffer, int bufferLength);
    int ReadVersion();

private:
    enum class EData { Unread, NoCatalog, Missing, NotStream, Failed, Ready };

    TPdfReader() = default;
    bool OpenFile(const std::string& path);
    bool Load();
    void ReportFeatures();
    void ReportLoadFailure(const std::exception& error);
    void DecodeData();
    void ReportDataState();

    platform::TFileHandle m_file;
    ZavFileAccess m_access{};
    std::shared_ptr<TBlockInputSource> m_source;
    std::unique_ptr<QPDF> m_pdf;
    // Holds objects of m_pdf, so it goes first.
    std::unique_ptr<TObjectStreams> m_objects;
    EData m_state = EData::Unread;
    std::string m_failure;
    // The decoded block; null unless the data is a decoded stream.
    std::unique_ptr<TLimitedPipeline> m_data;
};

} // namespace pdflinks
