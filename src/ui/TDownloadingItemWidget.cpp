/*
 * Builds the controls of one download row in three cell widgets and sets them from the status,
 * byte counts and speed it is given. The cells are made on first request and then belong in a
 * table, so the setters depend on them: SetStatus needs the control and delete cells, SetProgress
 * and SetSpeed the progress cell. Without them a setter logs and changes nothing. Clicks go the
 * other way, as signals that carry the goods id held at that moment.
 */
#include "ui/TDownloadingItemWidget.h"

#include "app/TCommonApp.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
// Start is offered for paused (9) and failed (13) tasks, and for 0 and 2. No status is both here
// and in PauseShown, so the two buttons never show together; at 8 (pausing) neither does.
bool StartShown(int status)
{
    return status == 0 || status == 2 || status == 9 || status == 13;
}

bool PauseShown(int status)
{
    return status == 6 || status == 7;
}

// This is the union of the Start and Pause sets plus 12 (finished). Adding a status to one of
// those sets does not add it here.
bool DeleteShown(int status)
{
    return status == 0 || status == 2 || status == 6 || status == 7 || status == 9 || status == 12 || status == 13;
}

QHBoxLayout* CellBox(QWidget* cell)
{
    auto* box = new QHBoxLayout(cell);
    box->setContentsMargins(0, 0, 10, 0);
    return box;
}
} // namespace

TDownloadingItemWidget::TDownloadingItemWidget(QWidget* parent) : QWidget(parent)
{
    setFixedSize(1, 1);
    // Only a holder: its cells are what the table shows.
    setVisible(false);
}

// Null until ControlCell has run, and null again once the cell is deleted, since the members are
// QPointers. The other accessors behave the same way with their own cells.
QPushButton* TDownloadingItemWidget::StartButton() const
{
    return m_start;
}

QPushButton* TDownloadingItemWidget::PauseButton() const
{
    return m_pause;
}

QPushButton* TDownloadingItemWidget::DeleteButton() const
{
    return m_delete;
}

QProgressBar* TDownloadingItemWidget::ProgressBar() const
{
    return m_bar;
}

QLabel* TDownloadingItemWidget::SpeedLabel() const
{
    return m_speed;
}

QLabel* TDownloadingItemWidget::SizeLabel() const
{
    return m_size;
}

// Buttons begin hidden, so none can be clicked before SetStatus has chosen which ones apply.
QPushButton* TDownloadingItemWidget::MakeButton(QWidget* cell, const char* objectName)
{
    auto* button = new QPushButton(cell);
    button->setObjectName(QLatin1String(objectName));
    button->setCursor(Qt::PointingHandCursor);
    button->setVisible(false);
    return button;
}

QWidget* TDownloadingItemWidget::ControlCell()
{
    // Repeated calls hand out the same cell, so its buttons are connected once.
    if (m_controlCell)
        return m_controlCell;
    // The holder is the parent only at first: setCellWidget moves the cell into the table.
    m_controlCell = new QWidget(this);
    m_controlCell->setObjectName(QStringLiteral("TDownloadButton"));
    QHBoxLayout* box = CellBox(m_controlCell);
    box->setAlignment(Qt::AlignCenter);
    m_start = MakeButton(m_controlCell, "StartButton");
    m_pause = MakeButton(m_controlCell, "PauseButton");
    box->addWidget(m_start);
    box->addWidget(m_pause);
    connect(m_start, &QPushButton::clicked, this, &TDownloadingItemWidget::OnBtnStart);
    connect(m_pause, &QPushButton::clicked, this, &TDownloadingItemWidget::OnBtnPause);
    return m_controlCell;
}

QWidget* TDownloadingItemWidget::ProgressCell()
{
    if (m_progressCell)
        return m_progressCell;
    m_progressCell = new QWidget(this);
    m_progressCell->setObjectName(QStringLiteral("TDownloadProgressWdt"));
    QHBoxLayout* box = CellBox(m_progressCell);
    box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    box->setSpacing(10);
    m_bar = new QProgressBar(m_progressCell);
    m_bar->setObjectName(QStringLiteral("mpProgressBar"));
    m_bar->setFixedWidth(180);
    // An empty format keeps the bar from drawing its own text; the labels beside it carry the
    // figures.
    m_bar->setFormat(QString());
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setVisible(false);
    m_speed = new QLabel(m_progressCell);
    m_speed->setObjectName(QStringLiteral("CommonLabel"));
    m_size = new QLabel(m_progressCell);
    m_size->setObjectName(QStringLiteral("CommonLabel"));
    box->addWidget(m_bar);
    box->addWidget(m_speed);
    box->addWidget(m_size);
    box->addStretch();
    return m_progressCell;
}

QWidget* TDownloadingItemWidget::DeleteCell()
{
    if (m_deleteCell)
        return m_deleteCell;
    m_deleteCell = new QWidget(this);
    m_deleteCell->setObjectName(QStringLiteral("TDownloadButton"));
    QHBoxLayout* box = CellBox(m_deleteCell);
    box->setAlignment(Qt::AlignCenter);
    m_delete = MakeButton(m_deleteCell, "DeleteButton");
    box->addWidget(m_delete);
    connect(m_delete, &QPushButton::clicked, this, &TDownloadingItemWidget::OnBtnDelete);
    return m_deleteCell;
}

void TDownloadingItemWidget::SetStatus(int status)
{
    // The status is not stored when a button is missing, so a later call with the same value still
    // takes effect.
    const char* missing = !m_start ? "!mpbtnStart" : !m_pause ? "!mpbtnPause" : !m_delete ? "!mpbtnDelete" : nullptr;
    if (missing) {
        qCritical() << "TDownloadingItemWidget::SetStatus" << missing;
        return;
    }
    if (status == m_status)
        return;
    m_status = status;
    m_start->setVisible(StartShown(status));
    m_pause->setVisible(PauseShown(status));
    m_delete->setVisible(DeleteShown(status));
}

void TDownloadingItemWidget::SetProgress(qint64 bytesDownloaded, qint64 bytesTotal)
{
    if (!m_bar || !m_size) {
        qCritical() << "TDownloadingItemWidget::SetProgress"
                    << "!mplblStatus";
        return;
    }
    // An unknown or zero count hides the bar and also keeps the division below from meeting a zero
    // total.
    if (bytesDownloaded <= 0 || bytesTotal <= 0) {
        m_bar->setVisible(false);
        m_bar->setValue(0);
        m_size->clear();
        return;
    }
    // Multiplied before dividing, as integer division would otherwise give 0: 3 of 8 bytes is 300
    // / 8 = 37.
    const qint64 percent = bytesDownloaded * 100 / bytesTotal;
    // A result above 100, such as 112 for 9 of 8 bytes, is shown as 0.
    m_bar->setValue(percent > 100 ? 0 : int(percent));
    m_bar->setVisible(true);
    m_size->setText(TCommonApp::FormatFileSize(bytesDownloaded) + QLatin1Char('/')
                    + TCommonApp::FormatFileSize(bytesTotal));
}

void TDownloadingItemWidget::SetSpeed(qint64 bytesPerSecond)
{
    if (!m_speed) {
        qCritical() << "TDownloadingItemWidget::SetSpeed"
                    << "!mplblSpeed";
        return;
    }
    if (bytesPerSecond > 0)
        m_speed->setText(TCommonApp::FormatFileSize(bytesPerSecond) + QStringLiteral("/s"));
    else
        m_speed->clear();
}

// A cleared row holds an empty id, so its buttons emit nothing.
void TDownloadingItemWidget::OnBtnStart()
{
    if (!m_goodsId.isEmpty())
        emit SigStart(m_goodsId);
}

void TDownloadingItemWidget::OnBtnPause()
{
    if (!m_goodsId.isEmpty())
        emit SigPause(m_goodsId);
}

void TDownloadingItemWidget::OnBtnDelete()
{
    if (!m_goodsId.isEmpty())
        emit SigDelete(m_goodsId);
}
