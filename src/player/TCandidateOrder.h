#pragma once

#include "content/records/TZavFileInfo.h"

#include <QList>
#include <QString>

#include <utility>

// The play order of a code's candidate files. The relations it sorts by are not strict weak
// orders, so the order is defined by this exact quicksort (the one the stored defaults and the
// players' habits grew up with), not by whatever std::sort would make of them.
namespace TCandidateOrder {

// Sorts [start, end) with less as its less-than test; well defined for any relation.
template <typename T, typename TLess> void Quicksort(T* start, T* end, TLess less)
{
    for (;;) {
        const long n = end - start;
        if (n < 2)
            return;
        T* last = end - 1;
        T* pivot = start + n / 2;
        T* low = start;
        T* high = last - 1;
        if (less(*last, *start))
            std::swap(*last, *start);
        if (n == 2)
            return;
        if (less(*pivot, *start))
            std::swap(*pivot, *start);
        if (less(*last, *pivot))
            std::swap(*last, *pivot);
        if (n == 3)
            return;
        std::swap(*pivot, *last);
        while (low < high) {
            while (low < high && less(*low, *last))
                ++low;
            while (high > low && less(*last, *high))
                --high;
            if (low < high) {
                std::swap(*low, *high);
                ++low;
                --high;
            } else {
                break;
            }
        }
        if (less(*low, *last))
            ++low;
        std::swap(*last, *low);
        Quicksort(start, low, less);
        start = low + 1;
    }
}

// Reorders the candidates in place: versions from the current file's (1..35, else 1) upwards,
// then the lower ones, the current file's type first within a version; then the code's version
// (when not 0), or else the default file, to the front.
void Order(QList<TZavFileInfo>& list, const QString& defaultPath, int version, const QString& currentVersion,
           int currentType);

} // namespace TCandidateOrder
