/*
 * Declares a thin adapter that fits the image frame to the play item interface and keeps no play
 * state.
 */
#pragma once

#include "player/TPlayItemWidget.h"

class TZavImageFrame;

// The player page's plug-in for still and animated images.
class TZavImageViewerWidget : public TPlayItemWidget
{
    Q_OBJECT
public:
    explicit TZavImageViewerWidget(QStackedWidget* parent);
    ~TZavImageViewerWidget() override;

    QStringList SupportedFormats() override;
    bool Play(const QString& url, qint64 size) override;
    void TogglePlay() override;
    bool Stop() override;
    int GetType() override;
    void Reserved(int a, int b, int c, int d, int e) override;
    TZavImageFrame* Frame() const { return m_frame; }

private:
    // Made in the constructor and deleted in the destructor; Frame() only lends it.
    TZavImageFrame* m_frame;
};
