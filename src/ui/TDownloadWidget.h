#pragma once

#include "widgets/TStackedChildWidget.h"

class QTabWidget;
class TDownloadFinishedWidget;
class TDownloadingWidget;
class TReadyDownWidget;

// The page "downloadmgr": the goods awaiting download, the downloads and the downloaded goods as
// three tabs; it opens on the downloads when there are any.
class TDownloadWidget : public TStackedChildWidget
{
    Q_OBJECT
public:
    explicit TDownloadWidget(QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return m_tabs; }
    TReadyDownWidget* ReadyList() const { return m_ready; }
    TDownloadingWidget* DownloadingList() const { return m_downloading; }
    TDownloadFinishedWidget* FinishedList() const { return m_finished; }

private:
    QTabWidget* m_tabs = nullptr;
    TReadyDownWidget* m_ready = nullptr;
    TDownloadingWidget* m_downloading = nullptr;
    TDownloadFinishedWidget* m_finished = nullptr;
};
