#pragma once

#include "ui/ESearchType.h"
#include "ui/TMessageInfo.h"

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>

#include <memory>

class TCenterWidget;
class TEngineWarmUp;
class TMaskWidget;
class TMessageDialog;
class TMenuWidget;
class TNavigationWidget;
class TShadowWidget;
class TVersionUpdateWidget;

// The single top-level window of the GUI: frameless, with the menu bar as its title area, a
// separate drop-shadow window behind it, the navigation column and the page host. Every link of
// the process reaches it and goes on to the page host; it masks everything but an open dialog
// and runs the ordered shut-down of the program, once, when it closes.
class TMainWindow : public QFrame
{
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* parent = nullptr);
    ~TMainWindow() override;

    void ShowShadow();

    TMenuWidget* MenuWidget() const { return m_menu; }
    TNavigationWidget* NavigationWidget() const { return m_navigation; }
    TCenterWidget* CenterWidget() const { return m_center; }
    TShadowWidget* ShadowWidget() const { return m_shadow; }
    bool IsMaximized() const { return m_maximized; }
    // The message shown at the first show when the web engine may not run; null otherwise.
    TMessageDialog* WebEngineRefusalDialog() const;
    static QString WebEngineRefusalText(const QString& refusal);

signals:
    void sgl_exit(QString strExitStatus);

public slots:
    void OnUrlReceived(QUrl url);
    void OnOutsideUrlReceived(QUrl url);
    void OnMin();
    void OnSwitchMaximize();
    void OnClose();
    void OnSearch(ESearchType type, QString text);
    void OnMessage(TMessageInfo info);
    // The pen service gave up (devicehub went away too often): says so in the strip.
    void OnDeviceServiceStopped();
    void OnSetting();
    void OnUrlChanged(QUrl url);
    void OnActiveWindow();
    void OnShowMask(QRect exceptionRect);
    void OnHideMask();
    void OnUpdateCheckFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class EClose { Open, Closing, Closed };

    void BuildLayout();
    void Connect();
    void NoteLastCrash();
    void RunCloseSequence();
    void FlushUsageRecords();
    TMaskWidget* Mask(int side);

    QWidget* m_mainWidget = nullptr;
    TVersionUpdateWidget* m_updateWidget = nullptr;
    TMenuWidget* m_menu = nullptr;
    TNavigationWidget* m_navigation = nullptr;
    TCenterWidget* m_center = nullptr;
    TShadowWidget* m_shadow = nullptr;
    TMaskWidget* m_masks[4] = {nullptr, nullptr, nullptr, nullptr};
    bool m_maximized = false;
    QRect m_savedGeometry;
    bool m_dragging = false;
    QPoint m_dragOffset;
    EClose m_close = EClose::Open;
    bool m_shownOnce = false;
    QPointer<TMessageDialog> m_refusalDialog;
    // Started a little after the first show; the window's end waits for a load under way.
    std::unique_ptr<TEngineWarmUp> m_engineWarmUp;
};
