#pragma once

#include <QHash>
#include <QString>

class QWidget;

// A viewer's own skin: the ".rcc" packs of the program folder's "resources/ui" whose names hold
// a marker, registered under the viewer's root, and the style sheet their "qss_file_list.ini"
// lists ("//" lines are comments). A pack registered under a root appears below it, so the list
// is looked for at root/<pack name>/ first, then at /<pack name>/.
class TViewerSkin
{
public:
    TViewerSkin(const QString& mapRoot, const QString& marker);
    // libplayer's packs under "/VideoPlayer/ui", the skin of the audio and video plug-ins.
    static TViewerSkin PlayerSkin();

    // False at the first pack that cannot be (un)registered.
    bool RegisterResources();
    // The concatenated style files of every registered pack; false (and no text) when a pack's
    // list is missing or unreadable.
    bool StyleSheet(QString* text) const;
    // Sets the style sheet on widget, unless a list was missing (then none is set).
    void ApplyTo(QWidget* widget) const;

private:
    QString ListFolder(const QString& baseName) const;

    QString m_mapRoot;
    QString m_marker;
    QHash<QString, QString> m_registered; // base name -> absolute path
};
