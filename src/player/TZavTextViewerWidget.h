#pragma once

#include "player/TPlayItemWidget.h"

#include "library/TPlayerDownloadTask.h"

#include <QPointer>

class TTextViewerMainWindow;

// The player page's plug-in for documents: plain texts show in the embedded text viewer, office
// documents go to the office viewer. An address is first downloaded whole into memory.
class TZavTextViewerWidget : public TPlayItemWidget
{
    Q_OBJECT
public:
    explicit TZavTextViewerWidget(QStackedWidget* parent);
    ~TZavTextViewerWidget() override;

    QStringList SupportedFormats() override;
    bool Play(const QString& url, qint64 size) override;
    void TogglePlay() override;
    bool Stop() override;
    int GetType() override;
    void HideHotArea() override;
    void Reserved(int a, int b, int c, int d, int e) override;

    bool OpenLocalFile(const QString& path);
    bool ShowDownloadedData(const QByteArray& data);

    TTextViewerMainWindow* Viewer() const { return m_viewer; }
    TPlayerDownloadTask* HeldTask() const { return m_task.data(); }

public slots:
    void OnDownloadProgress(qlonglong byteReceive, qlonglong byteTotal);

private:
    void DropTask();

    TTextViewerMainWindow* m_viewer;
    QString m_currentPath;
    QPointer<TPlayerDownloadTask> m_task;
};
