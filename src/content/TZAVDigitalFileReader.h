#pragma once

#include "content/THotAreaPageIndex.h"
#include "content/THotAreaPageNode.h"
#include "content/TZavContentInfo.h"

#include <QMap>
#include <QString>
#include <QStringList>

// A reader of one container file. Readers are used by one thread at a time and are destroyed
// through this base.
class TZAVDigitalFileReader
{
public:
    virtual ~TZAVDigitalFileReader() = default;

    // Opens the container and fills the content information.
    virtual bool Load(const QString& path) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Close() = 0;
    // Owned by the reader.
    virtual const TZavContentInfo* GetContentInfo() const = 0;
    // The resource UUIDs linked to a code; none by default.
    virtual QStringList GetResources(const QString& code) const;
    // The pages with hot areas, keyed by page number.
    virtual bool GetPageMap(QMap<int, THotAreaPageNode>* out) = 0;
    // 1 ".zav", 2 ".zozu".
    virtual int GetFileType() const = 0;
    virtual QString GetFilePath() const = 0;
    virtual QString GetContentId() const = 0;

    // The index of the page map's hot-area codes, made from GetPageMap on first use after the
    // pages changed.
    const THotAreaPageIndex& HotAreaIndex();

protected:
    // Readers call this whenever their page map changes.
    void PagesChanged() { m_hotAreaIndexed = false; }

private:
    THotAreaPageIndex m_hotAreaIndex;
    bool m_hotAreaIndexed = false;
};
