#pragma once

#include <QPointF>
#include <QRect>
#include <QWidget>

class QWebEngineView;

// Shows a web view's page over the whole screen while one of its elements is full screen. The
// page itself moves here and back, so scripts and playback go on without a reload.
class TFullScreenWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TFullScreenWindow(QWebEngineView* sourceView, QWidget* parent = nullptr);
    ~TFullScreenWindow() override;

    // "window.scrollTo(x, y);" with both truncated toward zero.
    static QString ScrollScript(const QPointF& position);
    QWebEngineView* FullScreenView() const { return m_fullScreenView; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWebEngineView* m_sourceView = nullptr;
    QWebEngineView* m_fullScreenView = nullptr;
    QRect m_savedGeometry;
    QPointF m_scrollPosition;
};
