/*
 * Reads the XML description in one forward pass, with a method for each nested element, all
 * sharing one stream reader. A method loops over child elements until its own end tag, and has to
 * consume each child by reading its text, calling another reader or skipping it; otherwise the
 * loops would lose their place in the nesting. Results gather in the members, where incomplete
 * ranges, links and resources are left out. Such gaps do not make Parse fail, as its result
 * concerns XML errors alone.
 */
#include "content/TZozuDescriptionFileParser.h"

#include <QDebug>
#include <QXmlStreamReader>

bool TZozuDescriptionFileParser::Parse(const QByteArray& bytes)
{
    Clear();
    QXmlStreamReader xml(bytes);
    if (xml.readNextStartElement() && xml.name() == QLatin1String("ZAVCodeResources"))
        readCodeResources(xml);
    // Read to the end so that a fault anywhere in the document is seen.
    while (!xml.atEnd())
        xml.readNext();
    // An element inside a text field counts as an error too, because readElementText raises one.
    // What was read before the fault stays in the members, so the result must be checked before
    // using them.
    return !xml.hasError();
}

void TZozuDescriptionFileParser::Clear()
{
    m_contentInfo = TZavContentInfo();
    m_version.clear();
    m_links.clear();
    m_resources.clear();
    m_hasNetworkResources = false;
}

void TZozuDescriptionFileParser::readCodeResources(QXmlStreamReader& xml)
{
    // Sections may come in any order or be absent, and a repeated one adds to what is already
    // there. TZozuReader::parseDescription depends on this when it first parses a shortened
    // document and leaves the links and resources for later.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("ZAVCodeResourcesInfo"))
            readResourcesInfo(xml);
        else if (xml.name() == QLatin1String("Links"))
            readLinks(xml);
        else if (xml.name() == QLatin1String("Resources"))
            readResources(xml);
        else
            xml.skipCurrentElement();
    }
}

void TZozuDescriptionFileParser::readResourcesInfo(QXmlStreamReader& xml)
{
    TZavContentInfo& info = m_contentInfo;
    // Maps element names to the strings they fill. A new plain text field needs just an entry
    // here; if an element occurs twice, the later text wins.
    const QMap<QString, QString*> texts{{QStringLiteral("Version"), &m_version},
                                        {QStringLiteral("ContentVersion"), &info.contentVersion},
                                        {QStringLiteral("PrefixCode"), &info.prefixCode},
                                        {QStringLiteral("Publisher"), &info.publisher},
                                        {QStringLiteral("ContentVersionName"), &info.contentVersionName},
                                        {QStringLiteral("Author"), &info.author},
                                        {QStringLiteral("UUID"), &info.uuid}};
    while (xml.readNextStartElement()) {
        // A real copy is needed: xml.name() refers to the reader's current element and changes
        // once readElementText moves on.
        const QString name = xml.name().toString();
        if (texts.contains(name)) {
            *texts.value(name) = xml.readElementText();
        } else if (name == QLatin1String("PublicationName")) {
            info.publicationName = xml.readElementText();
            // The description has a single title, which fills both fields, as in
            // TZavReader::loadNames.
            info.name = info.publicationName;
        } else if (name == QLatin1String("ISLICodeInfo")) {
            readIsliCodeInfo(xml);
        } else {
            xml.skipCurrentElement();
        }
    }
}

// Values stay texts exactly as written, so a service code of "2" is not padded here;
// TZavParsTool::ParseFile does that.
void TZozuDescriptionFileParser::readIsliCodeInfo(QXmlStreamReader& xml)
{
    TZavContentInfo& info = m_contentInfo;
    const QMap<QString, QString*> texts{{QStringLiteral("ISLIFlagCode"), &info.isliFlagCode},
                                        {QStringLiteral("ServiceCode"), &info.serviceCode},
                                        {QStringLiteral("ZAVCodeLength"), &info.zavCodeLength},
                                        {QStringLiteral("SuffixCodeLength"), &info.suffixCodeLength}};
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        if (texts.contains(name))
            *texts.value(name) = xml.readElementText();
        else if (name == QLatin1String("ZAVCodeRanges"))
            readZAVCodeRanges(xml);
        else
            xml.skipCurrentElement();
    }
}

void TZozuDescriptionFileParser::readZAVCodeRanges(QXmlStreamReader& xml)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("ZAVCodeRange")) {
            xml.skipCurrentElement();
            continue;
        }
        const TZavCodeRange range = readCodeRange(xml);
        // The range has been consumed whole by now, so dropping it leaves the stream in the right
        // place. A start of "100" without an end is logged as "[100]-[]" and reading continues.
        // Only emptiness is tested, not whether the texts are numbers or in order.
        if (range.start.isEmpty() || range.end.isEmpty()) {
            qCritical().noquote() << QStringLiteral("zavcode range is illegal, [%1]-[%2]").arg(range.start, range.end);
            continue;
        }
        qInfo().noquote() << "TZozuDescriptionFileParser::readZAVCodeRanges" << range.start << range.end;
        m_contentInfo.codeRanges.append(range);
    }
}

TZavCodeRange TZozuDescriptionFileParser::readCodeRange(QXmlStreamReader& xml)
{
    TZavCodeRange range;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("ZAVCodeStartCode"))
            range.start = xml.readElementText();
        else if (xml.name() == QLatin1String("ZAVCodeEndCode"))
            range.end = xml.readElementText();
        else
            xml.skipCurrentElement();
    }
    return range;
}

void TZozuDescriptionFileParser::readLinks(QXmlStreamReader& xml)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Link")) {
            xml.skipCurrentElement();
            continue;
        }
        const TZavLink link = readLink(xml);
        // A link needs both a code and a resource to be of use. The map holds one link per code,
        // so a later link replaces an earlier one: code 100 with A and then again with B leaves
        // only B.
        if (!link.code.isEmpty() && !link.resourceRefs.isEmpty())
            m_links.insert(link.code, link);
    }
}

TZavLink TZozuDescriptionFileParser::readLink(QXmlStreamReader& xml)
{
    TZavLink link;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("ZAVCode")) {
            link.code = xml.readElementText();
        } else if (xml.name() == QLatin1String("ResourceRefs")) {
            // The inner loop ends at the end tag of ResourceRefs, and the outer one then carries
            // on with the link's next child. References keep document order, and a second
            // ResourceRefs element extends the same list.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("ResourceRef"))
                    link.resourceRefs.append(xml.readElementText());
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return link;
}

void TZozuDescriptionFileParser::readResources(QXmlStreamReader& xml)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Resource")) {
            xml.skipCurrentElement();
            continue;
        }
        const TZavResource resource = readResource(xml);
        // This comes before the completeness test below, so a resource without a UUID can still
        // set the flag. Once set, it stays until Clear.
        if (!m_hasNetworkResources
            && (resource.path.startsWith(QLatin1String("http:")) || resource.path.startsWith(QLatin1String("rtsp:"))))
            m_hasNetworkResources = true;
        // Links refer to resources by UUID, so an entry without one could not be found. For a
        // repeated UUID the last resource wins.
        if (!resource.uuid.isEmpty() && !resource.path.isEmpty())
            m_resources.insert(resource.uuid, resource);
    }
}

TZavResource TZozuDescriptionFileParser::readResource(QXmlStreamReader& xml)
{
    TZavResource resource;
    // The lower-case "type" is deliberate to keep: lookups are case-sensitive, so an element
    // called "Type" would be skipped.
    const QMap<QString, QString*> texts{{QStringLiteral("UUID"), &resource.uuid},
                                        {QStringLiteral("Description"), &resource.description},
                                        {QStringLiteral("type"), &resource.type},
                                        {QStringLiteral("Format"), &resource.format},
                                        {QStringLiteral("Path"), &resource.path}};
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        if (texts.contains(name))
            *texts.value(name) = xml.readElementText();
        else if (name == QLatin1String("Size"))
            resource.size = qint64(xml.readElementText().toULongLong());
        else
            xml.skipCurrentElement();
    }
    return resource;
}
