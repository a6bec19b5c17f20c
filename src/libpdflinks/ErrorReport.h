#pragma once

// Error lines on the standard error stream: "<source>(<line>):<message>", one write per line.
namespace pdflinks {

extern const char* const kSourceReader;
extern const char* const kSourcePdfReader;
extern const char* const kSourceParser;
extern const char* const kSourceXmlWriter;

void ReportError(const char* source, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A line without the source prefix.
void ReportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace pdflinks

#define PDFLINKS_REPORT(source, ...) ::pdflinks::ReportError(source, __LINE__, __VA_ARGS__)
