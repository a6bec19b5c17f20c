/*
 * Fills the widget with the renderer's own widget and filters that widget's events, since drags
 * land on the child covering the surface and not on this one; an accepted drop leaves as
 * sigPlayMedia.
 */
#include "libplayer/TRenderWidget.h"

#include "libplayer/TMediaDrop.h"
#include "libplayer/av/VideoRenderer.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QVBoxLayout>

namespace libplayer {

const QString TRenderWidget::kSuffixes = QStringLiteral("|MP4|WMV|AVI|RMVB|RM|MPEG|FLV|MKV|FLA");

TRenderWidget::TRenderWidget(QWidget* parent)
    : QWidget(parent), m_renderer(AV::VideoRenderer::create(AV::VideoRendererId_Widget))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_renderer->widget());
    m_renderer->widget()->setAcceptDrops(true);
    m_renderer->widget()->installEventFilter(this);
}

bool TRenderWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_renderer->widget()) {
        if (event->type() == QEvent::DragEnter) {
            // Qt delivers the later Drop only to a widget that accepted the DragEnter, so any drag
            // is accepted here and the suffix test waits for the drop.
            static_cast<QDragEnterEvent*>(event)->acceptProposedAction();
        } else if (event->type() == QEvent::Drop) {
            QString path;
            QString name;
            if (TMediaDrop::Accept(static_cast<QDropEvent*>(event)->mimeData(), kSuffixes, &path, &name))
                emit sigPlayMedia(path, name);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace libplayer
