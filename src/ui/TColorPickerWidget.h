#pragma once

#include "widgets/TQssWidget.h"

#include <QColor>
#include <QRect>

class QSpinBox;

// The colour chooser of the play settings: a hue/saturation field (its picture comes from the
// style sheet), a lightness bar painted here, and red, green and blue spin boxes, all showing
// one colour. EditingFinished comes on every mouse release over the picker and when a spin box
// finishes editing; ColorChanged after every change of the shown colour.
class TColorPickerWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TColorPickerWidget(QWidget* parent = nullptr);

    QColor GetColor() const { return m_color; }
    // A drag in the field or the bar is under way (its colour is final only at the release).
    bool IsDragging() const { return m_hsDrag || m_lDrag; }
    QWidget* HueSaturationCursor() const { return m_hsCursor; }
    QWidget* LightnessCursor() const { return m_lCursor; }
    QSpinBox* RedBox() const { return m_red; }
    QSpinBox* GreenBox() const { return m_green; }
    QSpinBox* BlueBox() const { return m_blue; }

signals:
    void EditingFinished();
    void ColorChanged(QColor color);

public slots:
    void SetColor(QColor color);
    void OnRedChanged(int value);
    void OnGreenChanged(int value);
    void OnBlueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSpinBox* AddChannelRow(const QString& label);
    void ConnectBoxes(bool on);
    void UpdateView();
    void PickHueSaturation(const QPoint& point);
    void PickLightness(const QPoint& point);
    static QRect FieldPickRect();
    static QRect BarPickRect();

    QColor m_color = Qt::black;
    bool m_hsDrag = false;
    bool m_lDrag = false;
    QWidget* m_hsField = nullptr;
    QWidget* m_hsCursor = nullptr;
    QWidget* m_lBar = nullptr;
    QWidget* m_lCursor = nullptr;
    QSpinBox* m_red = nullptr;
    QSpinBox* m_green = nullptr;
    QSpinBox* m_blue = nullptr;
};
