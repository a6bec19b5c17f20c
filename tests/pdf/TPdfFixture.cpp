/*
 * Builds a shell command that runs the Python generator, with file and folder helpers around it.
 * Make first writes the description beside the output file, then passes the script that file's
 * path. Interpreter, source root and temporary root come from environment variables with
 * fallbacks.
 */
#include "tests/pdf/TPdfFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

std::string Env(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return v && *v ? v : fallback;
}

std::string Quote(const std::string& s)
{
    std::string out = "'";
    // The shell takes everything inside single quotes literally except the quote itself, so each
    // one closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

bool TPdfFixture::Make(const std::string& out, const std::string& description, const std::vector<std::string>& extra)
{
    const std::string descriptionFile = out + ".description.json";
    if (!WriteFile(descriptionFile, std::vector<char>(description.begin(), description.end())))
        return false;
    std::string command = Quote(Env("TAVELO_PYTHON3", "/usr/bin/python3")) + " "
                          + Quote(Env("TAVELO_SOURCE_DIR", ".") + "/tests/fixtures/make_pdf.py") + " " + Quote(out)
                          + " --description " + Quote(descriptionFile);
    for (const std::string& arg : extra)
        command += " " + Quote(arg);
    return std::system(command.c_str()) == 0;
}

std::string TPdfFixture::TempDir()
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path dir = std::filesystem::path(Env("TMPDIR", "/tmp"))
                                          / ("pdf-" + std::to_string(random()));
        std::error_code error;
        // False for a folder that already exists, so the result is one this call created. The
        // error code keeps failures from throwing; after 100 failed attempts the caller gets an
        // empty string.
        if (std::filesystem::create_directory(dir, error))
            return dir.string();
    }
    return std::string();
}

std::vector<char> TPdfFixture::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TPdfFixture::WriteFile(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}
