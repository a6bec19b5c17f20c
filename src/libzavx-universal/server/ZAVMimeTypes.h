#pragma once

#include <cstddef>
#include <string>

// The extension and MIME type a served item gets from its media type.
struct MimeMatch {
    std::string extension;
    std::string mimeType;
};

// Looks the lower-cased type up as an extension of the built-in table; an unknown or empty
// type gives ("bin", "application/octet-stream").
MimeMatch lookupMimeType(const std::string& type);
// Number of pairs in the table.
size_t mimeTableSize();
