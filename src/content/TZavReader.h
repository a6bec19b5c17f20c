#pragma once

#include "content/TZAVDigitalFileReader.h"

#include <QImage>

struct ZavHotlink;

// Reader of a binary ".zav" container: the content information from the header, and the
// pages with hot areas built from the hot-link list and the page images.
class TZavReader : public TZAVDigitalFileReader
{
public:
    TZavReader() = default;
    ~TZavReader() override = default;

    bool Load(const QString& path) override;
    bool IsLoaded() const override { return m_loaded; }
    // Forgets the hot links only; the next LoadHotLinks builds the page map afresh.
    void Close() override { m_hotLinksLoaded = false; }
    const TZavContentInfo* GetContentInfo() const override { return &m_contentInfo; }
    bool GetPageMap(QMap<int, THotAreaPageNode>* out) override;
    int GetFileType() const override { return 1; }
    QString GetFilePath() const override { return m_path; }
    QString GetContentId() const override { return m_contentInfo.uuid; }

    // Reads the hot links and builds the page map, once per loaded file.
    void LoadHotLinks();
    // The image of a page (from 1); a null image when there is none.
    QImage GetImageThroughPage(int page) const;
    // Writes the cover into the thumbnail folder as "<base name>_cover"; the file's path,
    // or an empty text on failure.
    QString ExtractCover() const;
    void BuildPageMap(const ZavHotlink* list);

private:
    bool loadCodes();
    bool loadRanges();
    bool loadNames();
    QByteArray readBlock(quint64 offset, quint32 size) const;

    bool m_loaded = false;
    bool m_hotLinksLoaded = false;
    QMap<int, THotAreaPageNode> m_pageMap;
    TZavContentInfo m_contentInfo;
    QString m_path;
};
