#pragma once

#include <string>
#include <vector>

// The pen's download list "Info/ZAVDownloadList.dat": lines of exactly ten digits, ",", a blank and
// two digits, written with CR LF (the main program splits at CR LF); either line end is read. A
// line of another form is skipped and keeps the file as it is; only a list without any line is
// removed.
namespace devicehub {

bool IsDownloadLine(const std::string& line);
// The distinct valid lines of the drive's list, in file order; returns their number. A list that
// holds only valid lines is rewritten without repeats; an empty one is deleted.
int ReadDownloadList(char driveLetter, std::vector<std::string>* lines);
// Replaces the list with these lines; their number, or -1 when it cannot be written.
int WriteDownloadList(char driveLetter, const std::vector<std::string>& lines);
// Removes every copy of line, keeping the order and the lines of other forms: 0 removed, -9 the
// list is empty or has no such line (or could not be rewritten).
int RemoveDownloadListLine(char driveLetter, const std::string& line);

} // namespace devicehub
