#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

// The skins of the client: compiled resource files (.rcc) in the skin folder, named by their base
// name. Applying one registers it under ":/resource/ui/" and sets the style sheets listed in
// ":/qss/qss_file_list.ini" as the application's style sheet. GUI thread only.
class TZAVSkinImpl : public QObject
{
    Q_OBJECT

public:
    static TZAVSkinImpl& Instance();

    void LoadSkins(const QString& folder);
    // Forgets the list, the folder and the current name; what is registered and applied stays.
    void Reset();
    bool SetSkin(const QString& name);
    bool LoadDefault(const QString& defaultName);
    QString CurrentSkin() const { return m_current; }
    QList<QString> Skins() const { return m_skins.keys(); }
    void ApplyDebugStyleSheets();

public slots:
    void OnRCCFileChanged(QString strPath);
    void OnQSSFileChanged(QString strPath);

private:
    TZAVSkinImpl() = default;
    bool SwapResource(const QString& name);
    bool ReadStyleSheet(QString& style) const;
    static QStringList ListedStyleSheets(const QByteArray& list);
    static void AppendFile(const QString& fileName, QString& style);
    static void SetApplicationStyleSheet(const QString& style);

    QMap<QString, QString> m_skins; // skin name -> full path of its resource file
    QString m_folder;
    QString m_current;
    QMap<QString, QString> m_debugFiles; // style sheets applied by ApplyDebugStyleSheets
};
