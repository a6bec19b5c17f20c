/*
 * Formats printf-style messages and hands each finished line to platform::DebugOutput in a single
 * call. ReportError puts the source name and line number before the message, while ReportLine
 * sends the message alone. Both build the text through FormatText and swallow exceptions, so a
 * caller that is already handling a failure gets no second one.
 */
#include "libpdflinks/ErrorReport.h"

#include "platform/DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace pdflinks {

const char* const kSourceReader = "src\\zav_reader";
const char* const kSourcePdfReader = "src\\zav_pdf_reader";
const char* const kSourceParser = "src\\zav_parser";
const char* const kSourceXmlWriter = "src\\zav_xml_writer";

namespace {

// Formats into a stack buffer first and goes to the heap only for long text: 511 characters still
// fit beside the terminator, 512 do not. A formatting error gives an empty string.
std::string FormatText(const char* format, va_list args)
{
    char small[512];
    // The first vsnprintf uses up the list it is given, so it works on a copy and args stays fresh
    // for the second pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (length < 0)
        return std::string();
    if (static_cast<size_t>(length) < sizeof(small))
        return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace

void ReportError(const char* source, int line, const char* format, ...)
{
    try {
        va_list args;
        va_start(args, format);
        const std::string message = FormatText(format, args);
        va_end(args);
        platform::DebugOutput(std::string(source) + "(" + std::to_string(line) + "):" + message);
    } catch (...) {
        // Reporting must never turn a failure into a crash.
    }
}

void ReportLine(const char* format, ...)
{
    try {
        va_list args;
        va_start(args, format);
        const std::string message = FormatText(format, args);
        va_end(args);
        platform::DebugOutput(message);
    } catch (...) {
    }
}

} // namespace pdflinks
