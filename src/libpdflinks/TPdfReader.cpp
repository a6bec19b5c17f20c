/*
 * Opens a PDF book and serves two things from it: the hot-area data block and a version number.
 * Open picks the byte source, either the caller's callback or the file at the path, and hands out
 * a reader only after Load has parsed the document, so the read methods can count on m_pdf and
 * m_objects. ReadData decodes on its first call and keeps the outcome in m_state, m_failure and
 * m_data; later calls repeat the same message or copy the same bytes. ReadVersion looks its value
 * up afresh at each call.
 */
#include "libpdflinks/TPdfReader.h"

#include "libpdflinks/ErrorReport.h"
#include "libpdflinks/TPdfObjects.h"

#include <algorithm>
#include <cstring>
#include <qpdf/QPDFExc.hh>

namespace pdflinks {

namespace {

// Serves both as the key path for Lookup and as the name printed in messages.
const char* const kDataPath = "ISLI-ZAVPages/ZAVHotAreaData";
const char* const kVersionPath = "ISLI-ZAVPages/Version";
// The PDF signature may start after other bytes, but must lie whole within this many bytes from
// the start.
const int64_t kHeaderWindow = 1024;
const size_t kMaxNameTreeNodes = 4096;

// The block callback for a file the reader opened itself. A short read counts as failure, so a
// block is never reported as read when only part of it was filled.
int ReadOwnFile(void* param, unsigned long position, unsigned char* buffer, unsigned long size)
{
    const auto* file = static_cast<const platform::TFileHandle*>(param);
    return file->ReadAt(static_cast<int64_t>(position), buffer, size) == static_cast<int64_t>(size) ? 1 : 0;
}

// Covers both ways Lookup says that nothing is there: an uninitialized handle when the path breaks
// early, a null object when the last key is missing.
bool Present(QPDFObjectHandle object)
{
    return object.isInitialized() && !object.isNull();
}

} // namespace

std::unique_ptr<TPdfReader> TPdfReader::Open(const char* path, const ZavFileAccess* access)
{
    if (!path) {
        PDFLINKS_REPORT(kSourcePdfReader, "Invalid argument\n");
        return nullptr;
    }
    // The constructor is private, out of make_unique's reach.
    std::unique_ptr<TPdfReader> reader(new TPdfReader);
    // With a callback no file is opened, and path only names the source. qpdf reads objects when
    // they are needed, so the callback must keep working for as long as the reader lives.
    if (access)
        reader->m_access = *access;
    else if (!reader->OpenFile(path))
        return nullptr;
    reader->m_source = std::make_shared<TBlockInputSource>(reader->m_access, path);
    if (!reader->Load())
        return nullptr;
    return reader;
}

bool TPdfReader::OpenFile(const std::string& path)
{
    // Regular files only: a FIFO or a device would block the open or never end.
    const int64_t size = m_file.Open(path, platform::EOpenMode::ReadRegular) ? m_file.Size() : -1;
    // A failed open and a failed size query both arrive here as -1.
    if (size < 0) {
        PDFLINKS_REPORT(kSourcePdfReader, "Faield open file %s\n", path.c_str());
        return false;
    }
    // The access block keeps the address of m_file, so the reader must stay where it was
    // allocated. m_file is declared first and therefore destroyed last, after everything that
    // reads through it.
    m_access = ZavFileAccess{static_cast<unsigned long>(size), ReadOwnFile, &m_file};
    return true;
}

bool TPdfReader::Load()
{
    try {
        char head[kHeaderWindow] = {};
        const size_t length = m_source->ReadAt(0, head, static_cast<size_t>(std::min(kHeaderWindow, m_source->Size())));
        static const char kMagic[] = "%PDF-";
        // Five characters are compared, without the terminating zero of kMagic. An empty file
        // gives an empty range, which also counts as not found.
        if (std::search(head, head + length, kMagic, kMagic + 5) == head + length) {
            PDFLINKS_REPORT(kSourcePdfReader, "Document is not available\n");
            return false;
        }
        m_pdf.reset(new QPDF);
        // This stops only the printing. qpdf still records its warnings, and StreamData relies on
        // their number to detect repairs.
        m_pdf->setSuppressWarnings(true);
        m_pdf->setAttemptRecovery(true);
        m_pdf->processInputSource(m_source);
        m_objects = std::make_unique<TObjectStreams>(*m_pdf);
        // Stays inside the try: looking at features reads more objects, and an exception from that
        // fails the open like any other.
        ReportFeatures();
    } catch (const std::exception& error) {
        ReportLoadFailure(error);
        return false;
    }
    // A getBlock that failed on the way has already said so; what qpdf made of the rest is not the book.
    return !m_source->Failed();
}

void TPdfReader::ReportLoadFailure(const std::exception& error)
{
    // The failed block read has had its own message, and the parse error is only its consequence.
    if (m_source->Failed())
        return;
    // qpdf uses the unsupported code for more than encryption, so the message text decides. The
    // general failure line below follows in either case.
    const auto* qpdfError = dynamic_cast<const QPDFExc*>(&error);
    if (qpdfError && qpdfError->getErrorCode() == qpdf_e_unsupported
        && qpdfError->getMessageDetail().find("encryption") != std::string::npos)
        ReportLine("Unsupported feature: %s.\n", "Rights_Management");
    // The reason comes from the book's bytes as much as from qpdf: it stays one line.
    std::string reason = error.what();
    std::replace_if(
        reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    PDFLINKS_REPORT(kSourcePdfReader, "Failed to load PDF: %s\n", reason.c_str());
}

void TPdfReader::ReportFeatures()
{
    // qpdf has no reporter of unsupported features, so the catalog is looked at once here.
    QPDFObjectHandle catalog = TPdfObjects::Catalog(*m_pdf, *m_objects);
    if (!catalog.isInitialized())
        return;
    if (Present(TPdfObjects::Lookup(*m_objects, catalog, "AcroForm/XFA")))
        ReportLine("Unsupported feature: %s.\n", "XFA");
    if (Present(TPdfObjects::Lookup(*m_objects, catalog, "Collection")))
        ReportLine("Unsupported feature: %s.\n", "Portfolios_Packages");
    if (Present(TPdfObjects::Lookup(*m_objects, catalog, "Names/EmbeddedFiles")))
        ReportLine("Unsupported feature: %s.\n", "Attachment");
    // Without such a tree scripts is uninitialized or null, and the search simply answers false.
    QPDFObjectHandle scripts = TPdfObjects::Lookup(*m_objects, catalog, "Names/JavaScript");
    if (TPdfObjects::NameTreeHasKey(*m_objects, scripts, "com.adobe.acrobat.SharedReview.Register", kMaxNameTreeNodes))
        ReportLine("Unsupported feature: %s.\n", "Shared_Review");
}

// Leaves m_state at its final value on each normal return; m_data is set only for Ready and
// m_failure only for Failed.
void TPdfReader::DecodeData()
{
    QPDFObjectHandle catalog = TPdfObjects::Catalog(*m_pdf, *m_objects);
    if (!catalog.isInitialized()) {
        m_state = EData::NoCatalog;
        return;
    }
    QPDFObjectHandle data = TPdfObjects::Lookup(*m_objects, catalog, kDataPath);
    // Only warnings from reading the data stream itself count: a rebuilt cross-reference table
    // before it is no fault of the data.
    const size_t warningsBefore = m_pdf->numWarnings();
    // This test may be what makes qpdf read the object, so the warnings are counted before it and
    // not after.
    if (!Present(data)) {
        m_state = EData::Missing;
        return;
    }
    switch (TPdfObjects::StreamData(*m_pdf, data, kMaxDataSize, m_data, warningsBefore)) {
    case TPdfObjects::EStreamResult::Decoded:
        m_state = EData::Ready;
        return;
    case TPdfObjects::EStreamResult::NotStream:
        m_state = EData::NotStream;
        return;
    case TPdfObjects::EStreamResult::UnsupportedFilter:
        m_failure = std::string("PDF ") + kDataPath + " has an unsupported filter\n";
        break;
    case TPdfObjects::EStreamResult::TooLarge:
        m_failure = std::string("PDF ") + kDataPath + " exceeds " + std::to_string(kMaxDataSize) + " bytes\n";
        break;
    case TPdfObjects::EStreamResult::Damaged:
        m_failure = std::string("PDF ") + kDataPath + " is damaged\n";
        break;
    }
    // Reached by the three failures that leave the switch with a message.
    m_data.reset();
    m_state = EData::Failed;
}

void TPdfReader::ReportDataState()
{
    switch (m_state) {
    case EData::NoCatalog:
        PDFLINKS_REPORT(kSourcePdfReader, "Failed to get PDF root element\n");
        break;
    case EData::Missing:
        PDFLINKS_REPORT(kSourcePdfReader, "Failed to get PDF %s\n", kDataPath);
        break;
    case EData::NotStream:
        PDFLINKS_REPORT(kSourcePdfReader, "PDF %s is not a stream\n", kDataPath);
        break;
    case EData::Failed:
        PDFLINKS_REPORT(kSourcePdfReader, "%s", m_failure.c_str());
        break;
    case EData::Unread:
    case EData::Ready:
        break;
    }
}

// Returns 0 on failure, 1 once the block is copied, and otherwise the size needed. For a block of
// 5000 bytes, a null buffer with length 0 gives 5000, a buffer of 5000 gives 1, and a buffer of
// 100 gives a message and 5000.
int TPdfReader::ReadData(unsigned char* buffer, int bufferLength)
{
    if (m_state == EData::Unread) {
        try {
            DecodeData();
        } catch (const std::exception&) {
            // An exception becomes a lasting Failed state: it does not reach the caller, and the
            // decode is not tried again.
            m_data.reset();
            m_failure = std::string("PDF ") + kDataPath + " is damaged\n";
            m_state = EData::Failed;
        }
        // Overrides even Ready or Missing: with blocks unread, qpdf's view of the object cannot be
        // relied on.
        if (m_source->Failed())
            m_state = EData::Failed;
    }
    ReportDataState();
    // NotStream goes on as a block of zero bytes: after its message, a buffer with a length of 0
    // or more gets 1 and nothing is copied.
    if (m_state != EData::Ready && m_state != EData::NotStream)
        return 0;
    // The block never passes kMaxDataSize, so it fits an int; the length is compared signed, so a
    // negative one copies nothing.
    const int size = m_data ? static_cast<int>(m_data->Size()) : 0;
    if (buffer && bufferLength >= size) {
        // At size 0 m_data may be null, so it must not be touched.
        if (size > 0)
            std::memcpy(buffer, m_data->Data(), m_data->Size());
        return 1;
    }
    if (bufferLength > 0)
        PDFLINKS_REPORT(kSourcePdfReader, "Buffer size is too small\n");
    return size;
}

int TPdfReader::ReadVersion()
{
    QPDFObjectHandle catalog = TPdfObjects::Catalog(*m_pdf, *m_objects);
    if (!catalog.isInitialized()) {
        PDFLINKS_REPORT(kSourcePdfReader, "Failed to get PDF root element\n");
        return 0;
    }
    QPDFObjectHandle version = TPdfObjects::Lookup(*m_objects, catalog, kVersionPath);
    // A missing version gives 0 without a message; a value that is no number gives 0 with one.
    if (!Present(version))
        return 0;
    bool isNumber = false;
    const int value = TPdfObjects::IntegerValue(version, &isNumber);
    if (!isNumber)
        PDFLINKS_REPORT(kSourcePdfReader, "PDF %s is not a number\n", kVersionPath);
    return value;
}

} // namespace pdflinks
