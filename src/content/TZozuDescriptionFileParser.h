#pragma once

#include "content/TZavContentInfo.h"
#include "content/TZavLink.h"
#include "content/TZavResource.h"

#include <QByteArray>
#include <QMap>

class QXmlStreamReader;

// The parsed "ZOZU/ZAVCode_Resources.xml" of a ".zozu" container: content information, the
// links from code to resources and the resource table. Element names are case-sensitive;
// elements not named here are skipped whole.
class TZozuDescriptionFileParser
{
public:
    // Resets everything, then reads the document; true when it is well-formed. A root other
    // than "ZAVCodeResources" is read as nothing.
    bool Parse(const QByteArray& bytes);
    void Clear();

    const TZavContentInfo& ContentInfo() const { return m_contentInfo; }
    // The description's format version, as stored.
    const QString& Version() const { return m_version; }
    const QMap<QString, TZavLink>& Links() const { return m_links; }
    const QMap<QString, TZavResource>& Resources() const { return m_resources; }
    bool HasNetworkResources() const { return m_hasNetworkResources; }

private:
    // Each reader starts on its element's start and consumes the element.
    void readCodeResources(QXmlStreamReader& xml);
    void readResourcesInfo(QXmlStreamReader& xml);
    void readIsliCodeInfo(QXmlStreamReader& xml);
    void readZAVCodeRanges(QXmlStreamReader& xml);
    void readLinks(QXmlStreamReader& xml);
    void readResources(QXmlStreamReader& xml);
    TZavCodeRange readCodeRange(QXmlStreamReader& xml);
    TZavLink readLink(QXmlStreamReader& xml);
    TZavResource readResource(QXmlStreamReader& xml);

    TZavContentInfo m_contentInfo;
    QString m_version;
    QMap<QString, TZavLink> m_links;
    QMap<QString, TZavResource> m_resources;
    bool m_hasNetworkResources = false;
};
