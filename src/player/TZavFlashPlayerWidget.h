#pragma once

#include "library/DownloadState.h"
#include "platform/qt/FlashControl.h"
#include "player/TPlayItemWidget.h"

#include <QStringList>

class TFlashPlayer;

// The player page's plug-in for Flash movies: local movies load at once, remote ones are
// downloaded whole into Temp and load when their download has finished.
class TZavFlashPlayerWidget : public TPlayItemWidget
{
    Q_OBJECT
public:
    // An empty factory takes the program's Flash player.
    explicit TZavFlashPlayerWidget(QStackedWidget* parent,
                                   platform::TFlashControlFactory factory = platform::TFlashControlFactory());
    ~TZavFlashPlayerWidget() override;

    QStringList SupportedFormats() override;
    bool Play(const QString& url, qint64 size) override;
    void TogglePlay() override;
    bool Stop() override;
    int GetType() override;
    void HideHotArea() override;
    void Reserved(int a, int b, int c, int d, int e) override;

    TFlashPlayer* Player() const { return m_player; }
    QStringList DownloadList() const { return m_downloads; }
    QString DownloadPath() const { return m_downloadPath; }
    static QString DownloadPathFor(const QString& url);

public slots:
    void OnDownloadProgress(qlonglong received, qlonglong total);

private:
    void StartDownload(const QString& url, const QString& path);
    void OnDownloadStateChanged(quint64 download, DownloadState state);

    TFlashPlayer* m_player = nullptr;
    QStringList m_downloads;
    QString m_downloadPath;
    // Downloads are numbered; only the awaited one's end counts (0: none awaited).
    quint64 m_lastDownload = 0;
    quint64 m_awaited = 0;
};
