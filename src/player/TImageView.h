/*
 * Declares a view that keeps its scale and rotation as numbers beside the transform, so that zoom
 * limits and drag mode are worked out without reading the matrix back.
 */
#pragma once

#include <QGraphicsView>

// The image viewer's view: zoom in percent, rotation in quarter turns, fit to the view.
class TImageView : public QGraphicsView
{
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);

    void ResetState();
    void SetScale(int percent);
    void FitToView();
    void ShowActualSize();
    void ZoomBy(int delta);
    void RotateBy(int degrees);
    void UpdateDragMode();

    bool AutoFit() const { return m_autoFit; }
    int Scale() const { return m_scale; }
    int FitScale() const { return m_fitScale; }
    int Rotation() const { return m_rotation; }

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyTransform(double factor);

    bool m_autoFit = false;
    // In percent; -1 after ResetState, until a scale is set.
    int m_scale = 100;
    // Percent found by the last fit, 0 after ResetState; ZoomBy takes it as the lower limit when
    // it is under 25.
    int m_fitScale = 0;
    int m_rotation = 0;
};
