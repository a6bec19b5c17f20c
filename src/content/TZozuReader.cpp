#include "content/TZozuReader.h"

#include "content/ZipMemberSource.h"
#include "content/ZipStoredWalk.h"
#include "content/ZozuDescriptionCheck.h"
#include "platform/MemoryBacking.h"

#include <QDebug>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace {

const qint64 kMinimumFileSize = 2048;
// Members are read whole; sizes come from the archive, so they are capped (descriptions as
// the media-server library caps them).
const qint64 kMaxDescriptionSize = 16 * 1024 * 1024;
const qint64 kMaxImageSize = 64 * 1024 * 1024;
// From this size on a member's buffer gets its memory at once: page by page, the first writes of
// a large description cost as much as reading it.
const quint64 kBackedReadSize = 1024 * 1024;

const QString kResourcesMember = QStringLiteral("ZOZU/ZAVCode_Resources.xml");
const QString kExtendInfoMember = QStringLiteral("ZOZU/ExtendInfo.xml");
const QString kFormatVersion = QStringLiteral("2.0");
// The most threads the check of a large description uses.
const unsigned kCheckThreads = 8;

// A point's missing coordinates are 0.
THotAreaCurvePoint curvePoint(const QXmlStreamAttributes& a)
{
    const auto value = [&a](const char* name) { return a.value(QLatin1String(name)).toInt(); };
    return THotAreaCurvePoint{QPoint(value("x3"), value("y3")), QPoint(value("x1"), value("y1")),
                              QPoint(value("x2"), value("y2"))};
}

} // namespace

bool TZozuReader::ReadMember(const QString& archive, const QString& member, qint64 maxSize, QByteArray* out)
{
    out->clear();
    ZipMemberSource source;
    if (ZipMemberOpen(archive.toUtf8().constData(), member.toUtf8().constData(), &source) != 0)
        return false;
    bool ok = source.size <= quint64(maxSize);
    if (!ok)
        qWarning().noquote() << "TZozuReader::ReadMember" << member << "is too large:" << source.size;
    if (ok) {
        out->resize(int(source.size));
        if (source.size >= kBackedReadSize)
            platform::BackForFilling(out->data(), source.size);
        ok = ZipMemberRead(&source, out->data(), source.size) == qint64(source.size);
    }
    ZipMemberClose(&source);
    if (!ok)
        out->clear();
    return ok;
}

bool TZozuReader::Load(const QString& path)
{
    Close();
    if (QFileInfo(path).size() < kMinimumFileSize) {
        qDebug() << "TZozuReader::Load"
                 << "don't more than default size";
        return false;
    }
    // The media-server library reads the archive member by member and only format 2.0, so a
    // file it refuses is not listed either.
    if (ZipStoredWalk(path.toUtf8().constData()) != 0) {
        qWarning().noquote() << "TZozuReader::Load" << path << "refused:" << ZipLastError();
        return false;
    }
    QByteArray resources;
    if (!ReadMember(path, kResourcesMember, kMaxDescriptionSize, &resources))
        return false;
    const bool parsed = !resources.isEmpty() && parseDescription(resources);
    if (parsed && m_parser.Version() != kFormatVersion)
        qWarning().noquote() << "TZozuReader::Load" << path << "unsupported resource version:" << m_parser.Version();
    if (parsed && m_parser.Version() == kFormatVersion) {
        m_path = path;
        m_loaded = true;
        m_contentInfo = m_parser.ContentInfo();
        m_contentInfo.fileType = 2;
    }
    QByteArray extendInfo;
    if (ReadMember(path, kExtendInfoMember, kMaxDescriptionSize, &extendInfo))
        m_extendInfo.append(extendInfo);
    return m_loaded;
}

// A description the check accepts reads without an error: only its content information is read
// now, its links and resources when first asked for (a large book opens at once).
bool TZozuReader::parseDescription(const QByteArray& bytes)
{
    m_unreadDescription.clear();
    ZozuDescriptionCheck check;
    if (!CheckZozuDescription(bytes.constData(), size_t(bytes.size()), kCheckThreads, check))
        return m_parser.Parse(bytes);
    QByteArray infos = "<ZAVCodeResources>";
    for (const ZozuDescriptionCheck::Span& span : check.infos)
        infos.append(bytes.constData() + span.begin, int(span.end - span.begin));
    infos.append("</ZAVCodeResources>");
    if (!m_parser.Parse(infos))
        return false;
    m_unreadDescription = bytes;
    return true;
}

const TZozuDescriptionFileParser& TZozuReader::parser() const
{
    if (!m_unreadDescription.isEmpty()) {
        const QByteArray bytes = m_unreadDescription;
        m_unreadDescription.clear();
        m_parser.Parse(bytes);
    }
    return m_parser;
}

void TZozuReader::Close()
{
    m_loaded = false;
    m_path.clear();
    m_extendInfo.clear();
    m_unreadDescription.clear();
    // Pages belong to the file they were read from.
    m_pageCache.clear();
    PagesChanged();
}

const TZavContentInfo* TZozuReader::GetContentInfo() const
{
    return m_loaded ? &m_contentInfo : nullptr;
}

QStringList TZozuReader::GetResources(const QString& code) const
{
    return m_loaded ? parser().Links().value(code).resourceRefs : QStringList();
}

const TZavResource* TZozuReader::GetResource(const QString& uuid) const
{
    if (!m_loaded)
        return nullptr;
    const auto it = parser().Resources().constFind(uuid);
    return it == parser().Resources().constEnd() ? nullptr : &it.value();
}

bool TZozuReader::HasNetworkResources() const
{
    return m_loaded && parser().HasNetworkResources();
}

bool TZozuReader::GetHotAreaImg(const QString& path, QImage* image) const
{
    if (!m_loaded || !image)
        return false;
    QByteArray bytes;
    ReadMember(m_path, QStringLiteral("ZOZU/") + path, kMaxImageSize, &bytes);
    QImage loaded;
    if (bytes.isEmpty() || !loaded.loadFromData(bytes))
        return false;
    *image = loaded;
    return true;
}

bool TZozuReader::GetPageMap(QMap<int, THotAreaPageNode>* out)
{
    if (!m_loaded || !out)
        return false;
    if (m_pageCache.isEmpty() && !m_extendInfo.isEmpty())
        scanPages();
    *out = m_pageCache;
    return true;
}

// Walks the description by element names alone, not by nesting.
void TZozuReader::scanPages()
{
    QXmlStreamReader xml(m_extendInfo);
    THotAreaPageNode page;
    THotArea area;
    bool areaOpen = false;
    QVector<THotAreaCurvePoint> path;
    xml.readNextStartElement();
    while (!xml.atEnd()) {
        scanToken(xml, page, area, areaOpen, path);
        xml.readNextStartElement();
    }
}

void TZozuReader::scanToken(QXmlStreamReader& xml, THotAreaPageNode& page, THotArea& area, bool& areaOpen,
                            QVector<THotAreaCurvePoint>& path)
{
    const QStringRef name = xml.name();
    const QXmlStreamAttributes attributes = xml.attributes();
    if (xml.isStartElement() && name == QLatin1String("Page")) {
        if (attributes.hasAttribute(QLatin1String("pageno"))) {
            page.pageNo = attributes.value(QLatin1String("pageno")).toInt();
            page.pageName = m_contentInfo.prefixCode;
        }
    } else if (xml.isEndElement() && name == QLatin1String("Page")) {
        if (page.pageNo > 0) {
            if (areaOpen)
                page.hotAreas.append(area);
            areaOpen = false;
            m_pageCache.insert(page.pageNo, page);
            page = THotAreaPageNode();
        }
    } else if (xml.isStartElement() && name == QLatin1String("PageImg")) {
        if (attributes.hasAttribute(QLatin1String("path")))
            GetHotAreaImg(attributes.value(QLatin1String("path")).toString(), &page.pageImage);
    } else if (xml.isStartElement() && name == QLatin1String("OnCode")) {
        if (areaOpen)
            page.hotAreas.append(area);
        // The description holds the full code; the area keeps its last five digits, which
        // serve every service's suffix.
        area = THotArea();
        area.code = int(xml.readElementText().right(5).toUInt());
        areaOpen = true;
    } else if (xml.isEndElement() && name == QLatin1String("Path")) {
        if (!path.isEmpty() && areaOpen)
            area.paths.append(path);
        path.clear();
    } else if (xml.isStartElement() && name == QLatin1String("Point")) {
        path.append(curvePoint(attributes));
    }
}
