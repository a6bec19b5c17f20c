/*
 * Shows a running download as a progress bar with a line of text and refuses to close before the
 * download is reported as ended. OnProgress feeds both widgets from one percentage. OnFinished
 * sets m_finished and then closes, and closeEvent lets a close through only when that flag is set.
 */
#include "ui/TUpdateDialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TUpdateDialog::TUpdateDialog(QWidget* parent) : TDialog(tr("Software update"), false, parent)
{
    setObjectName(QStringLiteral("UpdateDialog"));
    QVBoxLayout* layout = ContentLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* center = new QWidget(this);
    center->setObjectName(QStringLiteral("CenterWidget"));
    center->setFixedHeight(110);
    auto* centerLayout = new QVBoxLayout(center);
    centerLayout->setContentsMargins(20, 0, 20, 0);
    m_progress = new QProgressBar(center);
    m_progress->setObjectName(QStringLiteral("CommonProgressBar"));
    m_progress->setRange(0, 100);
    m_progress->setMinimumWidth(280);
    m_label = new QLabel(center);
    m_label->setObjectName(QStringLiteral("CommonBoldLabel"));
    centerLayout->addSpacing(30);
    centerLayout->addWidget(m_progress);
    centerLayout->addWidget(m_label);
    centerLayout->addSpacing(20);

    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("ButtonWidget"));
    buttons->setFixedHeight(40);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(20, 0, 20, 10);
    buttonLayout->setSpacing(10);
    buttonLayout->setAlignment(Qt::AlignRight);

    layout->addWidget(center);
    layout->addWidget(buttons);
    // Gives the label its first text; at 0 the percentage is left out.
    OnProgress(0);
}

// nProgress is a percentage for the bar's range of 0 to 100. From 1 up it is also appended to the
// text, so 42 adds "(42%)".
void TUpdateDialog::OnProgress(int nProgress)
{
    m_progress->setValue(nProgress);
    QString text = tr("Downloading,please wait...");
    if (nProgress >= 1)
        text += QStringLiteral("(%1%)").arg(nProgress);
    m_label->setText(text);
}

// Success and failure close the dialog alike. The flag has to be set before close(), because
// close() delivers its event at once and closeEvent would ignore it.
void TUpdateDialog::OnFinished(bool bSucc)
{
    Q_UNUSED(bSucc)
    m_finished = true;
    close();
}

void TUpdateDialog::closeEvent(QCloseEvent* event)
{
    // A window manager's close would leave the download running without its dialog.
    if (!m_finished) {
        event->ignore();
        return;
    }
    TDialog::closeEvent(event);
}
