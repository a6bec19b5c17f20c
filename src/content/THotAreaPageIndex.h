#pragma once

#include "content/THotAreaPageNode.h"

#include <QHash>
#include <QMap>

// Which page holds a code's hot area: for every area code the first page, by number, that has
// one. Built once from a reader's pages, so finding a code's page does not walk every area.
class THotAreaPageIndex
{
public:
    void Build(const QMap<int, THotAreaPageNode>& pages);
    // The first page with an area of either code; false when there is none.
    bool FirstPage(int code, int otherCode, int* pageNo) const;

private:
    QHash<int, int> m_firstPage;
};
