/*
 * Supplies what readers share: an empty resource list by default, and a hot-area index built on
 * demand and reused until PagesChanged.
 */
#include "content/TZAVDigitalFileReader.h"

QStringList TZAVDigitalFileReader::GetResources(const QString& code) const
{
    Q_UNUSED(code)
    return QStringList();
}

const THotAreaPageIndex& TZAVDigitalFileReader::HotAreaIndex()
{
    if (!m_hotAreaIndexed) {
        QMap<int, THotAreaPageNode> pages;
        GetPageMap(&pages);
        m_hotAreaIndex.Build(pages);
        m_hotAreaIndexed = true;
    }
    return m_hotAreaIndex;
}
