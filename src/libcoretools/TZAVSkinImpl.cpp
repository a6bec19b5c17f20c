/*
 * Lists the skin files of a folder and switches the application between them. LoadSkins fills the
 * map of names, and SetSkin then swaps the registered resource, joins the listed style sheets into
 * one text, applies it and remembers the name. LoadDefault and OnRCCFileChanged end in SetSkin as
 * well, so a skin must be in the map before any of them can apply it. The debug path skips the map
 * and only sets a style sheet.
 */
#include "libcoretools/TZAVSkinImpl.h"

#include "libcoretools/TZAVCommonSettings.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>

namespace {
// Registering and unregistering must use the same root, or Qt does not find the resource to
// unregister.
const QString kMapRoot = QStringLiteral("/resource/ui/");
const QString kListFile = QStringLiteral(":/qss/qss_file_list.ini");
} // namespace

TZAVSkinImpl& TZAVSkinImpl::Instance()
{
    static TZAVSkinImpl instance;
    return instance;
}

void TZAVSkinImpl::LoadSkins(const QString& folder)
{
    // Cleared before the folder is checked, so a missing folder leaves an empty list and not the
    // skins of the earlier one.
    m_skins.clear();
    m_folder = folder;
    QDir dir(folder);
    if (!dir.exists()) {
        qCritical() << "skin dir is not exists, dir: " << folder;
        return;
    }
    const QStringList files = dir.entryList({QStringLiteral("*.rcc")}, QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    // baseName stops at the first dot: "dark.v2.rcc" is listed as "dark", and files that share
    // this part share one entry.
    for (const QString& file : files)
        m_skins.insert(QFileInfo(file).baseName(), folder + QDir::separator() + file);
}

void TZAVSkinImpl::Reset()
{
    m_skins.clear();
    m_current.clear();
    m_folder.clear();
}

bool TZAVSkinImpl::SetSkin(const QString& name)
{
    if (!m_skins.contains(name)) {
        qCritical() << "can't find rcc file : " << name;
        return false;
    }
    if (!SwapResource(name))
        return false;
    QString style;
    if (!ReadStyleSheet(style))
        return false;
    SetApplicationStyleSheet(style);
    m_current = name;
    TZAVCommonSettings::SetSkinStyle(name);
    return true;
}

// Unregisters the current skin's resource and registers the new one in its place.
bool TZAVSkinImpl::SwapResource(const QString& name)
{
    const QString newPath = m_skins.value(name);
    // Empty when no skin is current or the current one is no longer in the map; then nothing is
    // unregistered. Setting the current skin again makes both paths equal, and the file is
    // unregistered and registered once more.
    const QString oldPath = m_current.isEmpty() ? QString() : m_skins.value(m_current);
    // Checked before anything is unregistered, so a file that has vanished leaves the old skin's
    // resource in place.
    if (!QFileInfo::exists(newPath)) {
        qCritical() << "rccFile [" << newPath << "] is inexistence";
        return false;
    }
    // A failure here is only logged; the new resource is registered all the same.
    if (!oldPath.isEmpty() && !QResource::unregisterResource(oldPath, kMapRoot))
        qCritical() << "QResource::unregisterResource(" << oldPath << ")";
    if (!QResource::registerResource(newPath, kMapRoot)) {
        qCritical() << "Error: QResource::registerResource(" << name << ")";
        return false;
    }
    return true;
}

bool TZAVSkinImpl::ReadStyleSheet(QString& style) const
{
    QFile list(kListFile);
    if (!list.exists()) {
        qCritical() << "Error:"
                    << "current qss_file_list.ini is missing.";
        return false;
    }
    // Text mode turns "\r\n" into "\n". Without it a line would keep its "\r", and the suffix
    // "qss\r" would not match in ListedStyleSheets.
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCritical() << "Error:"
                    << "open file [" << list.fileName() << "] error";
        return false;
    }
    const QStringList names = ListedStyleSheets(list.readAll());
    for (const QString& name : names)
        AppendFile(QStringLiteral(":/qss/") + name, style);
    return true;
}

// Lines of the list that name a ".qss" file, in order; "//" starts a comment line. A line is used
// exactly as written, so trailing spaces make it name nothing.
QStringList TZAVSkinImpl::ListedStyleSheets(const QByteArray& list)
{
    QStringList names;
    const QList<QByteArray> lines = list.split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromLocal8Bit(raw);
        if (line.size() >= 2 && line.startsWith(QLatin1String("//")))
            continue;
        // The suffix is compared without regard to case, so "Main.QSS" counts; blank lines have no
        // suffix and drop out.
        if (QFileInfo(line).suffix().toLower() == QLatin1String("qss"))
            names.append(line);
    }
    return names;
}

// A sheet that cannot be opened is logged and skipped, so the remaining ones still take effect.
void TZAVSkinImpl::AppendFile(const QString& fileName, QString& style)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Error:"
                    << "open file [" << file.fileName() << "] error";
        return;
    }
    style += QString::fromUtf8(file.readAll());
}

void TZAVSkinImpl::SetApplicationStyleSheet(const QString& style)
{
    // Null without an application object and also for one that is not a QApplication. The caller
    // is not told, so SetSkin still records the name.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        qWarning() << "TZAVSkinImpl: no widget application to take the style sheet";
        return;
    }
    app->setStyleSheet(style);
}

bool TZAVSkinImpl::LoadDefault(const QString& defaultName)
{
    const QString remembered = TZAVCommonSettings::SkinStyle();
    // The remembered skin may have left the folder since the last run. When defaultName is applied
    // instead, SetSkin stores it as the new remembered name.
    return SetSkin(m_skins.contains(remembered) ? remembered : defaultName);
}

void TZAVSkinImpl::ApplyDebugStyleSheets()
{
    QString style;
    for (const QString& path : qAsConst(m_debugFiles))
        AppendFile(path, style);
    SetApplicationStyleSheet(style);
}

void TZAVSkinImpl::OnRCCFileChanged(QString strPath)
{
    // Compared by base name, the same way LoadSkins names skins; a change to a skin that is not
    // current is ignored.
    if (!m_current.isEmpty() && QFileInfo(strPath).baseName() == m_current)
        SetSkin(m_current);
}

void TZAVSkinImpl::OnQSSFileChanged(QString)
{
    ApplyDebugStyleSheets();
}
