/*
 * Shows an animation above a line of text while the user waits. The constructor registers the
 * image resources, builds both labels and starts the movie; ShowMessage later changes the text and
 * runs or halts the animation.
 */
#include "pdf/TPdfLoadingWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

// A static library's resources are registered by hand.
void TPdfLoadingWidget::InitImages()
{
    Q_INIT_RESOURCE(pdfreader_images);
}

TPdfLoadingWidget::TPdfLoadingWidget(QWidget* parent) : QWidget(parent)
{
    // Must come before the movie is created, because its path points into these resources.
    InitImages();
    setObjectName(QStringLiteral("TLoadingWidget"));
    setFixedSize(150, 150);
    animationLabel = new QLabel(this);
    animationLabel->setObjectName(QStringLiteral("ProgressGifLbl"));
    animationLabel->setFixedSize(100, 100);
    animationLabel->setAlignment(Qt::AlignCenter);
    animationLabel->setAttribute(Qt::WA_TranslucentBackground);
    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("ProgressValueLbl"));
    textLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    textLabel->setAlignment(Qt::AlignCenter);
    // Created without a parent, so the destructor deletes it. The pointer is set even if the image
    // is not valid, and ShowMessage relies on that.
    movie = new QMovie(QStringLiteral(":/PDFReader/Download.gif"));
    if (movie->isValid())
        animationLabel->setMovie(movie);
    movie->start();
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(animationLabel);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    layout->addLayout(row);
    layout->addSpacing(12);
    layout->addWidget(textLabel);
}

TPdfLoadingWidget::~TPdfLoadingWidget()
{
    delete movie;
}

// The position is computed from the host's size alone, so the host should be the parent widget. In
// one of 800 by 600 this 150 square lands at (325, 225).
void TPdfLoadingWidget::CenterIn(QWidget* host)
{
    if (host)
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
}

void TPdfLoadingWidget::SetText(const QString& text)
{
    textLabel->setText(text);
}

void TPdfLoadingWidget::ShowMessage(const QString& text, bool animate)
{
    textLabel->setText(text);
    if (animate) {
        // A movie already running is left alone, so repeated messages do not disturb the
        // animation.
        if (movie->state() == QMovie::NotRunning)
            movie->start();
    } else if (movie->state() == QMovie::Running) {
        movie->stop();
    }
}
