/*
 * Reads, tidies and edits a text list of fixed-form lines on the drive with the given letter.
 * ReadListFile splits the file into all its lines and the distinct valid ones, and
 * WriteDownloadList joins lines with CR LF and writes them back. Nothing is remembered between
 * calls. ReadDownloadList can itself rewrite or remove the file, so it is more than a query.
 */
#include "devicehub/DownloadList.h"

#include "devicehub/PenFiles.h"

#include <algorithm>
#include <set>

namespace devicehub {
namespace {

constexpr const char* kListPath = ":/Info/ZAVDownloadList.dat";
constexpr std::size_t kLineLength = 14;
constexpr std::size_t kMaxListSize = 1024 * 1024;
constexpr int kNoSuchLine = -9;

struct TListFile {
    EPenFileRead state = EPenFileRead::Missing;
    std::vector<std::string> lines; // every line as it stands, line ends taken off
    std::vector<std::string> valid; // the distinct valid ones
    bool hasInvalid = false;
    std::string raw;
};

std::string PathOf(char driveLetter)
{
    return std::string(1, driveLetter) + kListPath;
}

TListFile ReadListFile(char driveLetter)
{
    TListFile file;
    file.state = ReadPenFile(PathOf(driveLetter), kMaxListSize, &file.raw);
    const std::string& text = file.raw;
    std::set<std::string> seen;
    for (std::size_t start = 0; file.state == EPenFileRead::Read && start < text.size();) {
        std::size_t end = text.find('\n', start);
        // A last line without a line end is taken up to the end of the text.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        file.lines.push_back(line);
        if (!IsDownloadLine(line))
            file.hasInvalid = true;
        else if (seen.insert(line).second)
            file.valid.push_back(line);
        start = end + 1;
    }
    return file;
}

std::string ListText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

bool IsDownloadLine(const std::string& line)
{
    // The form is ten digits, a comma, a space and two digits, as in "0123456789, 01". The length
    // test comes first so that the fixed positions exist.
    if (line.size() != kLineLength || line[10] != ',' || line[11] != ' ')
        return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    return std::all_of(line.begin(), line.begin() + 10, digit) && digit(line[12]) && digit(line[13]);
}

int ReadDownloadList(char driveLetter, std::vector<std::string>* lines)
{
    TListFile file = ReadListFile(driveLetter);
    *lines = file.valid;
    // A file with an invalid line stays untouched, since writing back the valid ones would lose
    // it.
    if (file.state != EPenFileRead::Read || file.hasInvalid)
        return static_cast<int>(lines->size());
    // A blank line counts as invalid, so this is reached only when the file has no text at all.
    if (lines->empty()) {
        RemovePenFile(PathOf(driveLetter));
        return 0;
    }
    // Repeats go, and LF-only line ends become CR LF; an unchanged list is not written again.
    if (ListText(file.valid) != file.raw)
        WriteDownloadList(driveLetter, file.valid);
    return static_cast<int>(lines->size());
}

int WriteDownloadList(char driveLetter, const std::vector<std::string>& lines)
{
    return WritePenFile(PathOf(driveLetter), ListText(lines)) ? static_cast<int>(lines.size()) : -1;
}

int RemoveDownloadListLine(char driveLetter, const std::string& line)
{
    std::vector<std::string> valid;
    ReadDownloadList(driveLetter, &valid);
    if (std::find(valid.begin(), valid.end(), line) == valid.end())
        return kNoSuchLine;
    // Read again, because the call above may have rewritten the file, and because the invalid
    // lines are needed too.
    const TListFile file = ReadListFile(driveLetter);
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const std::string& other : file.lines) {
        // Invalid lines are kept as they stand, repeats included, while a valid line is kept once.
        if (other != line && (!IsDownloadLine(other) || seen.insert(other).second))
            kept.push_back(other);
    }
    // Writing an empty list returns 0, which is success; a failed write gives the same -9 as an
    // unknown line.
    return WriteDownloadList(driveLetter, kept) >= 0 ? 0 : kNoSuchLine;
}

} // namespace devicehub
