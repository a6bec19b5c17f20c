#pragma once

#include "content/TZAVDigitalFileReader.h"
#include "content/TZozuDescriptionFileParser.h"

#include <QByteArray>
#include <QImage>

class QXmlStreamReader;

// Reader of a ".zozu" container (a ZIP archive of stored members): the content information
// and links of "ZOZU/ZAVCode_Resources.xml", and the pages with hot areas of
// "ZOZU/ExtendInfo.xml", built on the first page-map request.
class TZozuReader : public TZAVDigitalFileReader
{
public:
    TZozuReader() = default;
    ~TZozuReader() override = default;

    bool Load(const QString& path) override;
    bool IsLoaded() const override { return m_loaded; }
    void Close() override;
    const TZavContentInfo* GetContentInfo() const override;
    QStringList GetResources(const QString& code) const override;
    bool GetPageMap(QMap<int, THotAreaPageNode>* out) override;
    int GetFileType() const override { return 2; }
    QString GetFilePath() const override { return m_path; }
    QString GetContentId() const override { return m_contentInfo.uuid; }

    // Loads the image of member "ZOZU/" + path; the image is left alone on failure.
    bool GetHotAreaImg(const QString& path, QImage* image) const;
    const TZavResource* GetResource(const QString& uuid) const;
    bool HasNetworkResources() const;

    // Reads a stored member whole; false when it cannot be read or is larger than maxSize.
    static bool ReadMember(const QString& archive, const QString& member, qint64 maxSize, QByteArray* out);

private:
    bool parseDescription(const QByteArray& bytes);
    // The parser, having read the whole description first when only its content information
    // was read at the load.
    const TZozuDescriptionFileParser& parser() const;
    void scanPages();
    void scanToken(QXmlStreamReader& xml, THotAreaPageNode& page, THotArea& area, bool& areaOpen,
                   QVector<THotAreaCurvePoint>& path);

    mutable TZozuDescriptionFileParser m_parser;
    mutable QByteArray m_unreadDescription; // the loaded description, until its links are read
    QString m_path;
    bool m_loaded = false;
    QByteArray m_extendInfo;
    QMap<int, THotAreaPageNode> m_pageCache;
    TZavContentInfo m_contentInfo;
};
