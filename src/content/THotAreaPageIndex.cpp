/*
 * Build fills a code-to-page table in one pass over the pages and FirstPage answers from it; until
 * Build has run, no code is found.
 */
#include "content/THotAreaPageIndex.h"

#include <algorithm>

void THotAreaPageIndex::Build(const QMap<int, THotAreaPageNode>& pages)
{
    m_firstPage.clear();
    // Pages come in ascending number, so the first entry of a code is its lowest page.
    for (auto page = pages.constBegin(); page != pages.constEnd(); ++page) {
        for (const THotArea& area : page.value().hotAreas) {
            if (!m_firstPage.contains(area.code))
                m_firstPage.insert(area.code, page.key());
        }
    }
}

bool THotAreaPageIndex::FirstPage(int code, int otherCode, int* pageNo) const
{
    const auto first = m_firstPage.constFind(code);
    const auto other = m_firstPage.constFind(otherCode);
    if (first == m_firstPage.constEnd() && other == m_firstPage.constEnd())
        return false;
    // With one code first on page 7 and the other on page 4 the answer is 4; pageNo stays
    // untouched when neither is known.
    if (first == m_firstPage.constEnd())
        *pageNo = other.value();
    else if (other == m_firstPage.constEnd())
        *pageNo = first.value();
    else
        *pageNo = std::min(first.value(), other.value());
    return true;
}
