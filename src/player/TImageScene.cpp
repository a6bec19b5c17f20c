/*
 * Draws a still image as the scene's background through DrawImage, from a pixmap it only borrows,
 * or plays an animated one in a label added as a scene item. A single dropped file is not opened
 * here but passed on through dragFileEnter.
 */
#include "player/TImageScene.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsSceneDragDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMovie>
#include <QPainter>

TImageScene::TImageScene(QObject* parent) : QGraphicsScene(parent) {}

void TImageScene::AddMovie(const QString& path)
{
    auto* label = new QLabel;
    label->setScaledContents(true);
    label->setAlignment(Qt::AlignCenter);
    // The movie is the label's child, so it goes when the label does.
    auto* movie = new QMovie(path, QByteArray(), label);
    label->setMovie(movie);
    // The label takes the scene's size once, so the scene rect must be set before AddMovie is
    // called.
    label->resize(sceneRect().size().toSize());
    m_movieProxy = addWidget(label);
    if (m_movieProxy)
        movie->start();
}

void TImageScene::DrawImage(QPainter* painter, const QRectF& exposed, const QRectF& visible)
{
    Q_UNUSED(visible)
    painter->fillRect(exposed, QColor(238, 243, 250, 255));
    // The pixmap is not owned; whoever set it must keep it alive while the scene can still paint.
    if (!m_pixmap || m_pixmap->isNull() || m_scale <= 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->scale(m_scale, m_scale);
    painter->drawPixmap(QRectF(0, 0, m_pixmap->width(), m_pixmap->height()), *m_pixmap, QRectF(m_pixmap->rect()));
    painter->restore();
}

void TImageScene::dragEnterEvent(QGraphicsSceneDragDropEvent* event)
{
    if (event->mimeData() && event->mimeData()->urls().size() == 1)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TImageScene::dragMoveEvent(QGraphicsSceneDragDropEvent* event)
{
    event->accept();
}

void TImageScene::dropEvent(QGraphicsSceneDragDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    if (!urls.isEmpty())
        emit dragFileEnter(urls.first().toLocalFile());
}
