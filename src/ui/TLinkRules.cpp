/*
 * Turns the text of a link into checked values: query values become plain text, id lists or local
 * folders, and web addresses are compared with the server addresses the application is configured
 * with. The functions are static and keep no results between calls. The checks report failure
 * through their return value, and the log entry is a separate call to Refuse.
 */
#include "ui/TLinkRules.h"

#include "app/TCommonApp.h"
#include "app/TServerBase.h"
#include "content/TZavFileNamingRules.h"
#include "platform/DriveLetters.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>

QString TLinkRules::DecodedValue(const QUrl& link, const QString& key)
{
    const QString value = QUrlQuery(link).queryItemValue(key);
    return QUrl::fromPercentEncoding(value.toUtf8());
}

bool TLinkRules::IsWebAddress(const QUrl& url)
{
    return TCommonApp::IsAbsoluteWebAddress(url);
}

bool TLinkRules::IsConfiguredServerUrl(const QUrl& url)
{
    static const char* const kKeys[] = {"taveloserver", "openserver", "homeserver",
                                        "isliserver",   "monserver",  "feedbackserver"};
    if (!IsWebAddress(url))
        return false;
    TCommonApp* app = TCommonApp::Instance();
    for (const char* key : kKeys) {
        if (TServerBase::Contains(app->GetServerUrl(QLatin1String(key)), url))
            return true;
    }
    return false;
}

bool TLinkRules::SplitGoodsIds(const QString& value, QStringList* ids)
{
    ids->clear();
    for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!TZavFileNamingRules::IsGoodsId(part)) {
            // The list is emptied so that a refused value leaves no half-read ids behind: "12,ab"
            // gives false and no ids. An empty value gives true and no ids, so a caller that needs
            // an id must look at the list too.
            ids->clear();
            return false;
        }
        ids->append(part);
    }
    return true;
}

QString TLinkRules::LocalFolder(const QString& dir)
{
    static const QRegularExpression kDrivePath(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    QString path = dir;
    if (kDrivePath.match(dir).hasMatch())
        path = QString::fromStdString(platform::ResolveDrivePath(dir.toStdString()));
    // A relative path would depend on the working directory, so it counts as no folder.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QString();
    const QFileInfo info(path);
    return info.isDir() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

void TLinkRules::Refuse(const QString& host, const QString& reason)
{
    qWarning() << "TCenterWidget::GetPage"
               << "refused" << host << reason;
}
