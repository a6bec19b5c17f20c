/*
 * Fills the content information of a binary container from its header and, as a separate step,
 * turns its hot-link list into pages with areas and images. Load must succeed first, because page
 * images and the cover are refused while m_loaded is false. LoadHotLinks then builds m_pageMap,
 * and GetPageMap copies out whatever that map holds at the time. The getZAV calls are given the
 * path anew, so m_path has to stay that of the loaded file.
 */
#include "content/TZavReader.h"

#include "app/TCommonApp.h"
#include "content/ReadStream.h"
#include "content/ZavHeader.h"
#include "platform/qt/AtomicFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace {

// Page images and covers are read whole; their sizes come from the file, so they are capped.
const quint32 kMaxImageSize = 64 * 1024 * 1024;

// The result points into the string's own buffer, so the string must outlive the call that uses it
// and stay unchanged meanwhile.
const ZavWChar* wide(const QString& path)
{
    return reinterpret_cast<const ZavWChar*>(path.utf16());
}

// The UTF-16 text of a 512-byte field up to its first zero unit (256 units at most).
QString fieldText(const unsigned char* raw512)
{
    // Copying into an array of units avoids reading 16-bit values from a byte buffer that need not
    // be aligned for them.
    char16_t units[256];
    std::memcpy(units, raw512, sizeof units);
    int n = 0;
    while (n < 256 && units[n] != 0)
        ++n;
    return QString::fromUtf16(units, n);
}

// Logs and returns; despite the name nothing is stopped here, so the caller has to return false
// itself.
void fatal(const char* message)
{
    qCritical().noquote() << "TZavReader::Load" << message;
}

} // namespace

bool TZavReader::Load(const QString& path)
{
    // Nothing of an earlier file survives a new load, whether it succeeds or not.
    m_path = path;
    m_loaded = false;
    m_hotLinksLoaded = false;
    m_pageMap.clear();
    PagesChanged();
    m_contentInfo = TZavContentInfo();
    m_contentInfo.fileType = 1;
    // Both steps write straight into m_contentInfo, so a failed load leaves the fields read up to
    // that point. GetContentInfo still returns them, which makes the result of Load or IsLoaded
    // the thing to test.
    if (!loadCodes() || !loadNames())
        return false;
    m_loaded = true;
    return true;
}

bool TZavReader::loadCodes()
{
    unsigned char guid[16];
    if (getZAVGUIDW(wide(m_path), guid) != ZAV_OK) {
        fatal("getZAVGUIDW failed");
        return false;
    }
    // Sixteen raw bytes become 32 lower-case hex digits without dashes.
    m_contentInfo.uuid = QString::fromLatin1(QByteArray(reinterpret_cast<char*>(guid), 16).toHex());
    // Has to run before the prefix is formatted, since it sets the service code that decides the
    // prefix width.
    if (!loadRanges())
        return false;
    const qint64 prefix = getZAVPrefixNoW(wide(m_path));
    if (prefix <= 0) {
        fatal("getZAVPrefixNoW failed");
        return false;
    }
    const int serviceNumber = m_contentInfo.serviceCode.toInt();
    // The prefix is padded with zeros to 15 digits for service 2, 12 for service 1 and 10
    // otherwise. With service code "000001", prefix 1234 becomes "000000001234". A longer number
    // is not cut.
    const int digits = serviceNumber == 2 ? 15 : serviceNumber == 1 ? 12 : 10;
    m_contentInfo.prefixCode = QStringLiteral("%1").arg(prefix, digits, 10, QLatin1Char('0'));
    char isli[25] = {};
    const int isliResult = getISLIFlagCodeW(wide(m_path), isli);
    // This code is optional: a failure is logged, the field stays empty and the load goes on.
    if (isliResult != ZAV_OK)
        qWarning().noquote() << "TZavReader::Load"
                             << "getISLIFlagCodeW failed" << isliResult;
    else
        m_contentInfo.isliFlagCode = QString::fromLatin1(isli);
    return true;
}

bool TZavReader::loadRanges()
{
    // Without the service-code entry in its extended head a file has no code layout.
    ZavEntry serviceEntry;
    if (getZAVServiceEntryW(wide(m_path), &serviceEntry) != ZAV_OK) {
        fatal("getZAVServiceEntryW failed");
        return false;
    }
    char service[6] = {'0', '0', '0', '0', '0', '0'};
    int suffixLength = 0;
    int rangeCount = 0;
    ZavCodeRange64 ranges[10] = {};
    // A failure here does not return at once. The count starts at 0, so if the call wrote nothing,
    // the range check below ends the load.
    if (getZAVServerCodeW(wide(m_path), service, &suffixLength, &rangeCount, ranges) != ZAV_OK)
        qCritical().noquote() << "TZavReader::Load"
                              << "getZAVServerCodeW failed";
    // The six characters have no terminating zero, so the length is passed explicitly.
    m_contentInfo.serviceCode = QString::fromLatin1(service, 6);
    m_contentInfo.suffixCodeLength = QString::number(suffixLength);
    // Ten is the size of the ranges array; a larger count from the file would make the loop read
    // past its end.
    if (rangeCount < 1 || rangeCount > 10) {
        qCritical().noquote() << "TZavReader::Load"
                              << "getZAVServiceCodeW invalid rangeCount" << rangeCount;
        return false;
    }
    for (int i = 0; i < rangeCount; ++i) {
        const TZavCodeRange range{QString::number(ranges[i].start), QString::number(ranges[i].end)};
        m_contentInfo.codeRanges.append(range);
        qInfo().noquote() << "TZavReader::Load" << m_path << QStringLiteral("%1/%2").arg(i + 1).arg(rangeCount)
                          << range.start << range.end;
    }
    return true;
}

bool TZavReader::loadNames()
{
    uint16_t version = 0;
    if (getZAVLanguageVersionW(wide(m_path), &version) != ZAV_OK) {
        fatal("getZAVLanguageVersionW failed");
        return false;
    }
    m_contentInfo.contentVersion = QString::number(version);
    unsigned char text[512];
    // Unlike the version number, book name and publisher, the version name may be missing without
    // failing the load.
    if (getZAVLanguageVersionNameW(wide(m_path), text) != ZAV_OK)
        qCritical().noquote() << "TZavReader::Load"
                              << "getZAVLanguageVersionNameW failed";
    else
        m_contentInfo.contentVersionName = fieldText(text);
    if (getZAVBookNameW(wide(m_path), text) != ZAV_OK) {
        fatal("getZAVBookNameW  failed");
        return false;
    }
    m_contentInfo.name = fieldText(text);
    // The header supplies one title here, and it serves as both name and publication name.
    m_contentInfo.publicationName = m_contentInfo.name;
    if (getZAVPublishingW(wide(m_path), text) != ZAV_OK) {
        fatal("getZAVPublishingW  failed");
        return false;
    }
    m_contentInfo.publisher = fieldText(text);
    return true;
}

bool TZavReader::GetPageMap(QMap<int, THotAreaPageNode>* out)
{
    // The result is true even for an empty map, so it does not tell whether LoadHotLinks has run.
    if (!out)
        return false;
    *out = m_pageMap;
    return true;
}

void TZavReader::LoadHotLinks()
{
    if (m_hotLinksLoaded)
        return;
    ZavHotlink* list = nullptr;
    // Returning without setting m_hotLinksLoaded means that the next call tries again.
    if (getZAVHotlinks(wide(m_path), &list) < 1) {
        qDebug() << "TZavReader::LoadHotLinks"
                 << "can't getZAVHotlinks ";
        return;
    }
    // Built afresh, so that loading again after Close does not add the areas twice.
    m_pageMap.clear();
    BuildPageMap(list);
    PagesChanged();
    // The list can go now, because BuildPageMap has copied its codes and points into the page map.
    freeZAVHotlinks(list);
    m_hotLinksLoaded = true;
}

void TZavReader::BuildPageMap(const ZavHotlink* list)
{
    // Links of one page need not be adjacent. The page's node and image are made at its first
    // link, so the image is read and decoded once however many links follow. A link without paths
    // still creates its page.
    for (const ZavHotlink* link = list; link; link = link->next) {
        const int pageNo = link->pageNo;
        if (!m_pageMap.contains(pageNo)) {
            THotAreaPageNode node;
            node.pageNo = pageNo;
            node.pageImage = GetImageThroughPage(pageNo);
            m_pageMap.insert(pageNo, node);
        }
        THotAreaPageNode& node = m_pageMap[pageNo];
        // Every path becomes an area of its own under the link's code: a link with three paths
        // adds three areas, each holding one curve.
        for (const ZavHotlinkPath* path = link->paths; path; path = path->next) {
            QVector<THotAreaCurvePoint> curve;
            // The third point goes first, then the first and second, the same order as curvePoint
            // uses for ".zozu" files.
            for (const ZavHotlinkPoint* p = path->points; p; p = p->next)
                curve.append(THotAreaCurvePoint{QPoint(int(p->x3), int(p->y3)), QPoint(int(p->x1), int(p->y1)),
                                                QPoint(int(p->x2), int(p->y2))});
            THotArea area;
            area.code = int(link->id);
            area.paths.append(curve);
            node.hotAreas.append(area);
        }
    }
}

QByteArray TZavReader::readBlock(quint64 offset, quint32 size) const
{
    // The cap also keeps the size within int, which the resize below relies on.
    if (size == 0 || size > kMaxImageSize)
        return QByteArray();
    ReadStream* stream = OpenWindowReadStream(OpenFileReadStream(m_path.toUtf8().constData()), offset, size);
    void* handle = stream ? stream->open(stream) : nullptr;
    QByteArray bytes;
    if (handle) {
        bytes.resize(int(size));
        // A short read drops the whole block, so callers get either all the bytes or none.
        if (stream->read(bytes.data(), 1, size, handle) != size)
            bytes.clear();
        stream->close(handle);
    }
    // The stream is freed even when opening it failed; closing needs a handle.
    if (stream)
        stream->free(stream);
    return bytes;
}

QImage TZavReader::GetImageThroughPage(int page) const
{
    ZavEntry entry;
    // Pages count from 1 but the header's index from 0, so page 1 asks for entry 0.
    if (!m_loaded || getZAVPageImageW(wide(m_path), page - 1, &entry) != ZAV_OK)
        return QImage();
    const QByteArray bytes = readBlock(entry.offset, entry.size);
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes)) {
        qDebug() << "TZavReader::GetImageThroughPage"
                 << "load image fail.";
        return QImage();
    }
    return image;
}

QString TZavReader::ExtractCover() const
{
    const QString folder = m_loaded ? TCommonApp::Instance()->GetThumbnailDir() : QString();
    ZavEntry entry;
    if (!m_loaded || folder.isEmpty() || getZAVCoverW(wide(m_path), &entry) != ZAV_OK)
        return QString();
    const QByteArray bytes = readBlock(entry.offset, entry.size);
    if (bytes.isEmpty())
        return QString();
    // baseName stops at the first dot, so "12_Book.v2.zav" gives "12_Book_cover". The bytes are
    // stored as they are in the container, without being decoded.
    const QString target = folder + QDir::separator() + QFileInfo(m_path).baseName() + QStringLiteral("_cover");
    if (!platform::WriteFileAtomically(target, bytes))
        return QString();
    return target;
}
