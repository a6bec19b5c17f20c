#pragma once

#include "library/DownloadState.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QGraphicsScene;
class QGraphicsSimpleTextItem;
class QPixmap;
class TControlWidget;
class TImageScaleThread;
class TImageScene;
class TImageView;
class TLoadingWidget;
class TPlayerDownloadTask;

// The one image viewer's loader: local files are read off the GUI thread, remote ones downloaded
// whole into Temp first; too large images are shown from a reduced PNG copy in Temp.
class TImageViewManager : public QObject
{
    Q_OBJECT
public:
    static void Create(TImageView* view, TControlWidget* controlBar);
    static TImageViewManager* Instance();
    // Waits for running scale threads, then deletes the manager.
    static void Destroy();
    ~TImageViewManager() override;

    void OnFrameResized();
    bool IsLoaded() const { return m_loaded; }
    bool IsFailed() const;
    QString DownloadPath() const { return m_downloadPath; }
    TLoadingWidget* LoadingWidget() const { return m_loading; }
    TImageScene* CurrentScene() const { return m_scene; }

signals:
    void showWindow();

public slots:
    void LoadImage(QString strUrl, QString strFileName, QString strKey);
    void OnOrginalSize();
    void OnFitSize();
    void OnZoomIn();
    void OnZoomOut();
    void OnShowPreImage();
    void OnShowNextImage();
    void OnLeftRotate();
    void OnRightRotate();
    void OnDragFileEnter(QString path);
    void OnDownloadProgress(qlonglong received, qlonglong total);
    void OnDownloadStateChanged(DownloadState state);
    void OnImageScaleFinished(bool bSuccess, QString strUrl, QString strFilePath);
    void OnReceiveData(QString strData);
    void OnDealWithReceiveData();

private:
    TImageViewManager(TImageView* view, TControlWidget* controlBar);
    void ConnectControlBar(TControlWidget* controlBar);
    void StartDownload(const QString& url, const QString& path);
    void StartScale(const QString& source);
    void ShowImage(const QString& filePath);
    void ShowFailure();
    void Reset();
    void ClearCurrent();
    static QString TempPath(const QString& key, const QString& suffix);

    static TImageViewManager* s_instance;
    TImageView* m_view;
    TControlWidget* m_controlBar;
    QGraphicsScene* m_defaultScene;
    QGraphicsSimpleTextItem* m_failureText;
    TImageScene* m_scene = nullptr;
    QPixmap* m_pixmap = nullptr;
    TLoadingWidget* m_loading;
    QPointer<TImageScaleThread> m_scaleThread;
    QList<QPointer<TImageScaleThread>> m_threads;
    // Downloads are numbered; only the awaited one's reports count (0: none awaited).
    quint64 m_lastDownload = 0;
    quint64 m_awaited = 0;
    QStringList m_inFlight;
    bool m_loaded = false;
    QString m_fileName;
    QString m_url;
    QString m_downloadPath;
    QString m_scaledCopy;
    QString m_key;
};
