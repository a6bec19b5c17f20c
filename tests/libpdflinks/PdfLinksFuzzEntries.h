#pragma once

// Entry functions of the fuzz run: each takes one input and returns what went wrong, empty when
// nothing did. TestPdfLinksFuzz drives them with fixed seeds; built with clang and
// PDFLINKS_LIBFUZZER_PARSER or PDFLINKS_LIBFUZZER_READER they are libFuzzer targets as well.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pdftest {

// data[0] picks the version (odd: 3, even: 2); the rest is the block. writeXml also writes the list.
std::string FuzzParserOne(const uint8_t* data, size_t size, bool writeXml);
// data is a whole book, read through an in-memory getBlock the way the PDF reader reads it.
std::string FuzzReaderOne(const uint8_t* data, size_t size);

} // namespace pdftest
