/*
 * Registers the Qt resource packs of the program folder and joins the style files they list into
 * one sheet. RegisterResources has to run first, because it fills the map of pack names that
 * StyleSheet walks; with an empty map the sheet is empty too. For each pack StyleSheet gets the
 * folder from ListFolder, reads the list there and appends the named files.
 */
#include "player/TViewerSkin.h"

#include "app/TCommonApp.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QTextStream>
#include <QWidget>

namespace {

const QString kListName = QStringLiteral("qss_file_list.ini");

// The style files a list names, relative to its folder, in file order.
QStringList ListedStyleFiles(QFile& list)
{
    QStringList names;
    QTextStream in(&list);
    // Without this QTextStream would read the names in the codec of the user's locale.
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.size() >= 2 && line.startsWith(QLatin1String("//")))
            continue;
        // Blank lines and headings such as "[files]" have no such suffix and drop out here;
        // "Main.QSS" is kept.
        if (QFileInfo(line).suffix().toLower() == QLatin1String("qss"))
            names << line;
    }
    return names;
}

} // namespace

TViewerSkin::TViewerSkin(const QString& mapRoot, const QString& marker) : m_mapRoot(mapRoot), m_marker(marker) {}

TViewerSkin TViewerSkin::PlayerSkin()
{
    return TViewerSkin(QStringLiteral("/VideoPlayer/ui"), QStringLiteral("libplayer"));
}

void TViewerSkin::ApplyTo(QWidget* widget) const
{
    QString text;
    if (StyleSheet(&text))
        widget->setStyleSheet(text);
}

bool TViewerSkin::RegisterResources()
{
    const QDir folder(TCommonApp::Instance()->GetAppDir() + QStringLiteral("/resources/ui/"));
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(QLatin1String(".rcc")) || !name.contains(m_marker))
            continue;
        // Cuts the four characters of ".rcc": "libplayer_a.rcc" becomes "libplayer_a".
        const QString baseName = name.left(name.size() - 4);
        const QString previous = m_registered.value(baseName);
        // The key is entered before anything can fail, so StyleSheet still looks for the list of a
        // pack that could not be registered instead of passing over it.
        m_registered.insert(baseName, previous);
        // A pack registered earlier is released first so that its file is read afresh. Qt needs
        // the same root here as at registration.
        if (!previous.isEmpty() && !QResource::unregisterResource(previous, m_mapRoot)) {
            qDebug() << "Error: QResource::unregisterResource(" << previous << ")";
            return false;
        }
        const QString path = entry.absoluteFilePath();
        if (!QResource::registerResource(path, m_mapRoot)) {
            qDebug() << "Error: QResource::registerResource(" << path << ")";
            return false;
        }
        m_registered.insert(baseName, path);
    }
    return true;
}

QString TViewerSkin::ListFolder(const QString& baseName) const
{
    // With root "/VideoPlayer/ui" and pack "libplayer_a" this is ":/VideoPlayer/ui/libplayer_a/";
    // the fallback is ":/libplayer_a/", which the caller has to check for a list.
    const QString underRoot = QStringLiteral(":") + m_mapRoot + QLatin1Char('/') + baseName + QLatin1Char('/');
    if (QFileInfo::exists(underRoot + kListName))
        return underRoot;
    return QStringLiteral(":/") + baseName + QLatin1Char('/');
}

bool TViewerSkin::StyleSheet(QString* text) const
{
    QString sheet;
    // QHash gives the packs in no defined order, so a rule in one pack must not count on
    // overriding a rule in another. Within a pack the order of the list holds.
    for (auto it = m_registered.constBegin(); it != m_registered.constEnd(); ++it) {
        const QString folder = ListFolder(it.key());
        QFile list(folder + kListName);
        if (!list.exists()) {
            qDebug() << "Error:current qss_file_list.ini is missing.";
            return false;
        }
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qDebug() << "Error:open file [" << list.fileName() << "<<  error";
            return false;
        }
        for (const QString& name : ListedStyleFiles(list)) {
            QFile style(folder + name);
            if (!style.open(QIODevice::ReadOnly)) {
                qDebug() << "Error:open file [" << name << " ]error";
                // Unlike a missing list, a single unreadable style file is only skipped.
                continue;
            }
            sheet += QString::fromUtf8(style.readAll());
        }
    }
    *text = sheet;
    return true;
}
