/*
 * Collects a page's characters in order and answers searches, point lookups and text ranges over
 * them. Indices into that one list link the calls: a match from Find is a start and a count that
 * Text accepts. Line breaks are stored as characters too, so they count in every index and length.
 */
#include "pdf/engine/TPdfTextModel.h"

#include <algorithm>
#include <cmath>

bool TPdfTextModel::TChar::IsEmptyBox() const
{
    // Both sides must be near zero; a box with no width but some height is not empty.
    return std::fabs(x1 - x0) <= 1e-5 && std::fabs(y1 - y0) <= 1e-5;
}

void TPdfTextModel::Add(char32_t code, double x0, double y0, double x1, double y1)
{
    mChars.push_back(TChar{code, x0, y0, x1, y1});
}

void TPdfTextModel::AddLineBreak()
{
    mChars.push_back(TChar{U'\n', 0, 0, 0, 0});
}

char32_t TPdfTextModel::Fold(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 32;
    // 0xD7 is the multiplication sign, which has no lower case.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    // Here capitals and small letters alternate. Mostly the capital is even, so 0x100 gives 0x101;
    // in the two inner ranges it is odd, so 0x139 gives 0x13A. The excluded codes do not follow
    // the pairing and stay as they are.
    if (c >= 0x100 && c <= 0x17E && c != 0x178 && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149)
        return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) ? (c & 1 ? c + 1 : c) : (c | 1);
    return c;
}

bool TPdfTextModel::IsWordChar(char32_t c)
{
    if ((c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))
        return true;
    return c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7;
}

bool TPdfTextModel::IsSpace(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xA0 || c == 0x3000
           || (c >= 0x2000 && c <= 0x200B);
}

// The number of characters the needle covers from start, or 0 when it does not match there.
int TPdfTextModel::MatchAt(int start, const std::u32string& needle) const
{
    int i = start;
    size_t j = 0;
    while (j < needle.size()) {
        // A run of spaces in the needle needs at least one space in the text but takes as many as
        // there are: "a b" matches an "a", a space, a line break and a "b", and returns 4.
        if (IsSpace(needle[j])) {
            while (j < needle.size() && IsSpace(needle[j]))
                ++j;
            const int spaceStart = i;
            while (i < Count() && IsSpace(mChars[size_t(i)].code))
                ++i;
            if (i == spaceStart)
                return 0;
            continue;
        }
        if (i >= Count() || Fold(mChars[size_t(i)].code) != Fold(needle[j]))
            return 0;
        ++i;
        ++j;
    }
    return i - start;
}

bool TPdfTextModel::IsBoundary(int before, int after) const
{
    // The page's start and end count as word edges. Inside, "cat" is refused in "concat" but found
    // before a comma.
    if (before < 0 || after >= Count())
        return true;
    return !(IsWordChar(mChars[size_t(before)].code) && IsWordChar(mChars[size_t(after)].code));
}

std::vector<TPdfTextModel::TMatch> TPdfTextModel::Find(const std::u32string& needle) const
{
    std::vector<TMatch> hits;
    const auto first = std::find_if(needle.begin(), needle.end(), [](char32_t c) { return !IsSpace(c); });
    if (first == needle.end())
        return hits;
    // Outer spaces are cut off, or a needle with a leading space would miss a word at the very
    // start of the page.
    const std::u32string trimmed(
        first, std::find_if(needle.rbegin(), needle.rend(), [](char32_t c) { return !IsSpace(c); }).base());
    for (int start = 0; start < Count();) {
        const int count = MatchAt(start, trimmed);
        if (count > 0 && IsBoundary(start - 1, start) && IsBoundary(start + count - 1, start + count)) {
            hits.emplace_back(start, count);
            // Continues behind the match, so hits never overlap.
            start += count;
        } else {
            ++start;
        }
    }
    return hits;
}

int TPdfTextModel::CharIndexAt(double x, double y, double tolerance) const
{
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < Count(); ++i) {
        const TChar& c = mChars[size_t(i)];
        // Line breaks sit at 0, 0 and would otherwise catch points near the origin.
        if (c.IsEmptyBox())
            continue;
        const double dx = x < c.x0 ? c.x0 - x : (x > c.x1 ? x - c.x1 : 0);
        const double dy = y < c.y0 ? c.y0 - y : (y > c.y1 ? y - c.y1 : 0);
        if (dx == 0 && dy == 0)
            return i;
        // Tolerance applies to each axis separately: with 3, a character 3 away on both still
        // qualifies. Equal distances keep the earlier one.
        if (dx > tolerance || dy > tolerance)
            continue;
        const double distance = dx * dx + dy * dy;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::u32string TPdfTextModel::Text(int first, int count) const
{
    std::u32string out;
    // A negative first shortens the range: -2 with count 5 gives characters 0 to 2.
    for (int i = std::max(first, 0); i < Count() && i < first + count; ++i)
        out.push_back(mChars[size_t(i)].code);
    return out;
}
