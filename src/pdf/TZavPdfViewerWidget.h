#pragma once

#include "player/TPlayItemWidget.h"

class TPdfViewer;

// The player page's plug-in for PDF books: one viewer that opens and closes the items.
class TZavPdfViewerWidget : public TPlayItemWidget
{
    Q_OBJECT
public:
    explicit TZavPdfViewerWidget(QStackedWidget* parent);
    ~TZavPdfViewerWidget() override;

    QStringList SupportedFormats() override;
    bool Play(const QString& url, qint64 size) override;
    void TogglePlay() override;
    bool Stop() override;
    int GetType() override;
    void HideHotArea() override;
    void Reserved(int a, int b, int c, int d, int e) override;

    TPdfViewer* Viewer() const { return viewer; }

private:
    TPdfViewer* viewer = nullptr;
};
