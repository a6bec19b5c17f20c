/*
 * Builds a centred spinner above a text label and switches each on or off through ShowState. The
 * movie starts in the constructor and belongs to this object, while the labels are child widgets
 * that Qt deletes.
 */
#include "libplayer/TLoadingWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

namespace libplayer {

TLoadingWidget::TLoadingWidget(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_movie = new QMovie(QStringLiteral(":/libplayer/Download.gif"));
    m_spinner = new QLabel(this);
    m_spinner->setObjectName(QStringLiteral("ProgressGifLbl"));
    m_spinner->setFixedSize(32, 32);
    m_spinner->setAttribute(Qt::WA_TranslucentBackground);
    m_spinner->setMovie(m_movie);
    m_movie->start();

    m_text = new QLabel(this);
    m_text->setFixedHeight(32);
    m_text->setVisible(true);
    m_text->setAlignment(Qt::AlignCenter);
    // White text on a dark band of its own, readable over the dark video and the light audio page.
    m_text->setStyleSheet(QStringLiteral(
        "QLabel{color:white;font-size:18px;background-color:rgba(32,36,43,215);border-radius:4px;padding:0px 12px;}"));

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    // The stretches on both sides keep the 32-pixel spinner in the middle of the strip.
    row->addStretch();
    row->addWidget(m_spinner);
    row->addStretch();
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addWidget(m_text);

    setObjectName(QStringLiteral("TLoadingWidget"));
    setFixedSize(500, 32);
}

TLoadingWidget::~TLoadingWidget()
{
    // The label does not own the movie, so it is detached first and keeps no pointer to a deleted
    // object.
    m_spinner->setMovie(nullptr);
    delete m_movie;
}

void TLoadingWidget::ShowState(const QString& text, bool loading)
{
    // An empty text with loading false takes the strip off the picture, which also clears an
    // earlier error.
    setVisible(!text.isEmpty() || loading);
    m_spinner->setVisible(loading);
    m_text->setVisible(!text.isEmpty());
    m_text->setText(text);
}

} // namespace libplayer
