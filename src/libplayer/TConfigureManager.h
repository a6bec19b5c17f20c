#pragma once

#include <QObject>
#include <QString>

namespace libplayer {

template <typename T> class TProcessInstance;

// libplayer's own folder "ZAV-MediaPlayer" in the user's application-data folder, with its
// "caches" and "downloads" sub-folders, and one option. GUI thread only.
class TConfigureManager : public QObject
{
    Q_OBJECT
public:
    static TConfigureManager* Instance();

    QString GetAppName() const;
    // Created when missing; empty when there is no application-data folder.
    QString GetAppDataPath() const;
    // Neither sub-folder is created.
    QString GetCachePath() const;
    QString GetDownloadPath() const;
    // Removes a file entry named as the temporary folder; a folder there stays.
    bool RemoveTempPath() const;
    bool GetOption() const { return m_option; }
    void SetOption(bool option) { m_option = option; }

private:
    friend class TProcessInstance<TConfigureManager>;
    TConfigureManager() = default;
    QString SubFolder(const QString& name) const;

    bool m_option = true;
};

} // namespace libplayer
