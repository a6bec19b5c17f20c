#pragma once

#include <QTimer>
#include <QWidget>

// The 40-pixel bar over the bottom edge of the audio plug-in that holds libplayer's audio tool
// bar; it hides itself some seconds after the last activity (ShowWidget(n): on the (n+1)th tick
// of its one-second timer).
class TAutioControlWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TAutioControlWidget(QWidget* parent = nullptr);

    void ShowWidget(int seconds);

public slots:
    void OnShowWidget();
    void OnHideWidget();

protected:
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QTimer m_hideTimer;
    int m_hideCountdown = 0;
    int m_countdownStart = 5;
};
