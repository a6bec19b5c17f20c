#pragma once

#include <string>
#include <utility>
#include <vector>

// The characters of one page in reading order, each with its box in the shown frame (page
// units, y up). A line ends with a separator whose box is empty.
class TPdfTextModel
{
public:
    struct TChar {
        char32_t code = 0;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool IsEmptyBox() const;
    };
    using TMatch = std::pair<int, int>; // first character, character count

    void Clear() { mChars.clear(); }
    void Add(char32_t code, double x0, double y0, double x1, double y1);
    void AddLineBreak();
    int Count() const { return int(mChars.size()); }
    const TChar& At(int index) const { return mChars[size_t(index)]; }

    // Whole-word matches, case folded; a space of the needle matches any run of white space
    // or line breaks. Word edges count only between Latin letters and digits.
    std::vector<TMatch> Find(const std::u32string& needle) const;
    // The character whose box holds the point, else the nearest within tolerance; -1 if none.
    int CharIndexAt(double x, double y, double tolerance) const;
    // The characters first..first+count-1, line breaks as '\n'.
    std::u32string Text(int first, int count) const;

    static char32_t Fold(char32_t c);
    static bool IsWordChar(char32_t c);
    static bool IsSpace(char32_t c);

private:
    int MatchAt(int start, const std::u32string& needle) const;
    bool IsBoundary(int before, int after) const;

    std::vector<TChar> mChars;
};
