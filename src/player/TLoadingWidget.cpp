/*
 * Shows a spinner above a text in a fixed 150x150 box. SetProgress changes text and spinner
 * together, and CenterIn places the box over another widget.
 */
#include "player/TLoadingWidget.h"

#include "player/PlayerResources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

TLoadingWidget::TLoadingWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TLoadingWidget"));
    setFixedSize(150, 150);
    m_gifLabel = new QLabel(this);
    m_gifLabel->setObjectName(QStringLiteral("ProgressGifLbl"));
    m_gifLabel->setFixedSize(32, 32);
    m_gifLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_valueLabel = new QLabel(this);
    m_valueLabel->setObjectName(QStringLiteral("ProgressValueLbl"));
    m_valueLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_valueLabel->setAlignment(Qt::AlignCenter);
    // Longer texts ("Converting document...") wrap inside the fixed width instead of being cut.
    m_valueLabel->setWordWrap(true);
    // The movie below opens a resource path, so the player resources are initialised first.
    InitPlayerResources();
    m_movie = new QMovie(QStringLiteral(":/ImageViewer/Download.gif"));
    m_gifLabel->setMovie(m_movie);
    m_movie->start();
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_gifLabel);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addLayout(row);
    layout->addSpacing(12);
    layout->addWidget(m_valueLabel);
}

TLoadingWidget::~TLoadingWidget()
{
    // The movie has no parent and a label does not own its movie, so it is deleted here.
    delete m_movie;
}

void TLoadingWidget::SetProgress(const QString& text, bool running)
{
    m_valueLabel->setText(text);
    // The state is checked first so that frequent progress texts do not restart a spinner already
    // running.
    if (running && m_movie->state() == QMovie::NotRunning)
        m_movie->start();
    else if (!running && m_movie->state() == QMovie::Running)
        m_movie->stop();
}

void TLoadingWidget::CenterIn(QWidget* other)
{
    // The position is in the parent's coordinates, so the result is centred when other is the
    // parent: in 800x600 the box goes to (325, 225).
    if (other)
        move((other->width() - width()) / 2, (other->height() - height()) / 2);
}

QString TLoadingWidget::Text() const
{
    return m_valueLabel->text();
}
