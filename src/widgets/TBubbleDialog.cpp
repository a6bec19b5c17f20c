/*
 * Shows a short message in a fixed-size modal bubble that goes away by itself. The static
 * functions keep the bubble on the stack while exec runs; showing it raises the mask and starts
 * the timer, and hiding it takes the mask down again. The timer and a mouse release both end in
 * close().
 */
#include "widgets/TBubbleDialog.h"

#include "widgets/TCentredText.h"
#include "widgets/TDialogChain.h"
#include "widgets/TDialogStyle.h"
#include "widgets/TTextBrowser.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const int kCloseAfterMs = 2000;

QHBoxLayout* CentredRow(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignCenter);
    row->addWidget(widget);
    return row;
}
}

TBubbleDialog::TBubbleDialog(int kind, const QString& text, QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("BubbleDialog"));
    setFixedSize(170, 115);
    TDialogStyle::Apply(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 25, 10, 5);
    layout->setSpacing(5);
    layout->setAlignment(Qt::AlignCenter);

    auto* icon = new QLabel(this);
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    icon->setObjectName(kind == 0 ? QStringLiteral("SuccessLabel") : QStringLiteral("FailureLabel"));
    layout->addLayout(CentredRow(icon));

    auto* view = new TTextBrowser(this);
    view->setObjectName(QStringLiteral("TextEditNoFrame"));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A disabled widget does not handle mouse events itself, so a release over the text goes on to
    // the dialog and closes it.
    view->setEnabled(false);
    TCentredText::Fill(view, text);
    layout->addLayout(CentredRow(view));

    TDialogChain::Join(this);
}

int TBubbleDialog::ShowSuccess(const QString& text, QWidget* parent)
{
    TBubbleDialog bubble(0, text, parent);
    // close() reaches QDialog as a rejection, so the value is QDialog::Rejected even for a success
    // bubble.
    return bubble.exec();
}

int TBubbleDialog::ShowFailure(const QString& text, QWidget* parent)
{
    TBubbleDialog bubble(1, text, parent);
    return bubble.exec();
}

void TBubbleDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TDialogChain::ShowMask(this);
    // With the bubble as its context, the timer is dropped if a click has already closed and
    // destroyed it.
    QTimer::singleShot(kCloseAfterMs, this, &QWidget::close);
}

void TBubbleDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    TDialogChain::HideMask();
}

void TBubbleDialog::keyPressEvent(QKeyEvent* event)
{
    // QDialog's handler is left out because it would reject on Escape.
    event->ignore();
}

void TBubbleDialog::mouseReleaseEvent(QMouseEvent*)
{
    close();
}
