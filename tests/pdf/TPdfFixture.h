#pragma once

#include <string>
#include <vector>

// Runs tests/fixtures/make_pdf.py without Qt, so sanitized adapter tests can use it.
class TPdfFixture
{
public:
    // Writes out from the JSON description; extra holds further generator arguments.
    static bool Make(const std::string& out, const std::string& description,
                     const std::vector<std::string>& extra = {});
    // A fresh folder under the test's temporary root.
    static std::string TempDir();
    static std::vector<char> ReadFile(const std::string& path);
    static bool WriteFile(const std::string& path, const std::vector<char>& bytes);
};
