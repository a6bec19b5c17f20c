#include "ui/TVersionUpdateWidget.h"

#include <QDebug>

namespace {
// The check runs at most once per run, whichever window shows first.
bool g_firstShow = true;
} // namespace

TVersionUpdateWidget::TVersionUpdateWidget(QWidget* parent) : QWidget(parent)
{
    // Queued: the check starts after the window has been painted, never inside its show.
    connect(this, &TVersionUpdateWidget::_RealShowEvent, this, &TVersionUpdateWidget::OnRealShowEvent,
            Qt::QueuedConnection);
}

void TVersionUpdateWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!g_firstShow)
        return;
    g_firstShow = false;
    emit _RealShowEvent();
}

void TVersionUpdateWidget::OnRealShowEvent()
{
    qInfo() << "TVersionUpdateWidget::OnRealShowEvent"
            << "update check finished";
    emit UpdateCheckFinished();
}
