/*
 * Stacks a centred animation above a line of text in a fixed 150 by 150 square. ShowMessage
 * changes the text and the animation together, while SetText leaves the animation alone.
 */
#include "widgets/TLoadingWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

TLoadingWidget::TLoadingWidget(const QString& movie, int animationSide, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TLoadingWidget"));
    setFixedSize(150, 150);
    m_animationLabel = new QLabel(this);
    m_animationLabel->setObjectName(QStringLiteral("ProgressGifLbl"));
    m_animationLabel->setFixedSize(animationSide, animationSide);
    m_animationLabel->setAlignment(Qt::AlignCenter);
    m_animationLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("ProgressValueLbl"));
    m_textLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_textLabel->setAlignment(Qt::AlignCenter);
    // Longer texts ("Converting document...") wrap inside the fixed width instead of being cut.
    m_textLabel->setWordWrap(true);
    m_movie = new QMovie(movie);
    // An invalid movie is not attached to the label, but the object still exists, so ShowMessage
    // needs no null test.
    if (m_movie->isValid())
        m_animationLabel->setMovie(m_movie);
    m_movie->start();
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_animationLabel);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addLayout(row);
    layout->addSpacing(12);
    layout->addWidget(m_textLabel);
}

TLoadingWidget::~TLoadingWidget()
{
    // The labels are children and go with the widget; the movie was created without a parent.
    delete m_movie;
}

void TLoadingWidget::CenterIn(QWidget* host)
{
    // The position is in host's coordinates, which suits an overlay that is a child of host. A
    // host 450 wide gives x = 150, and one only 100 wide gives -25, still centred.
    if (host)
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
}

void TLoadingWidget::SetText(const QString& text)
{
    m_textLabel->setText(text);
}

void TLoadingWidget::ShowMessage(const QString& text, bool busy)
{
    m_textLabel->setText(text);
    m_animationLabel->setVisible(busy);
    if (busy) {
        // After a stop the movie is NotRunning, so the next busy message plays it from the
        // beginning.
        if (m_movie->state() == QMovie::NotRunning)
            m_movie->start();
    } else if (m_movie->state() == QMovie::Running) {
        m_movie->stop();
    }
}

QString TLoadingWidget::Text() const
{
    return m_textLabel->text();
}
