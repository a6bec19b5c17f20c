#pragma once

#include <QStackedWidget>

// The player page's stack of plug-ins. It owns the full-screen state that the page and all
// plug-ins share, and empties the program's "Temp" folder when it is made and when it goes.
class TPlayerStackedWidget : public QStackedWidget
{
    Q_OBJECT
public:
    explicit TPlayerStackedWidget(QWidget* parent = nullptr);
    ~TPlayerStackedWidget() override;

    // Gates only the double click and Escape; a plug-in's own request always works.
    void SetFullScreenAllowed(bool allowed) { m_fullScreenAllowed = allowed; }
    bool IsFullScreenAllowed() const { return m_fullScreenAllowed; }
    bool IsFullScreen() const { return m_fullScreen; }
    void EnterFullScreen();
    void LeaveFullScreen();

    // Deletes the regular files and links directly inside Temp; folders stay.
    static void EmptyTempFolder();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_fullScreen = false;
    bool m_fullScreenAllowed = true;
};
