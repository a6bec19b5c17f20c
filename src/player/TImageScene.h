#pragma once

#include <QGraphicsScene>

class QGraphicsProxyWidget;

// One shown image: a pixmap drawn as the background, or an animated image as a moving label.
class TImageScene : public QGraphicsScene
{
    Q_OBJECT
public:
    explicit TImageScene(QObject* parent = nullptr);

    void SetPixmap(const QPixmap* pixmap) { m_pixmap = pixmap; }
    void AddMovie(const QString& path);
    void DrawImage(QPainter* painter, const QRectF& exposed, const QRectF& visible);
    QGraphicsProxyWidget* MovieProxy() const { return m_movieProxy; }

signals:
    void dragFileEnter(QString strFile);

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    const QPixmap* m_pixmap = nullptr;
    double m_scale = 1.0;
    QGraphicsProxyWidget* m_movieProxy = nullptr;
};
