/*
 * A one-second timer lowers a countdown and hides the widget once it falls below zero, while
 * showing the widget or moving the mouse off it restarts the count.
 */
#include "player/TAutioControlWidget.h"

TAutioControlWidget::TAutioControlWidget(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
    setMouseTracking(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &TAutioControlWidget::OnHideWidget);
    m_hideTimer.start(1000);
}

void TAutioControlWidget::ShowWidget(int seconds)
{
    show();
    // Set after show(), whose showEvent loads the old start value; a widget already visible gets
    // no such event.
    m_countdownStart = seconds;
    m_hideCountdown = seconds;
}

void TAutioControlWidget::OnShowWidget()
{
    show();
}

void TAutioControlWidget::OnHideWidget()
{
    if (m_hideCountdown >= 0)
        --m_hideCountdown;
    if (m_hideCountdown < 0)
        hide();
}

void TAutioControlWidget::leaveEvent(QEvent* event)
{
    m_hideCountdown = m_countdownStart;
    QWidget::leaveEvent(event);
}

void TAutioControlWidget::showEvent(QShowEvent* event)
{
    m_hideCountdown = m_countdownStart;
    QWidget::showEvent(event);
}
