#pragma once

#include "player/TColorCell.h"

#include <QFrame>
#include <QList>
#include <QStringList>

class QPainter;

// The palette below a colour button: 60 theme colours in six rows of ten, then a row of ten
// standard colours, 16 x 16 each. A click on a cell chooses it; a click outside closes it.
class TColorPickerPopup : public QFrame
{
    Q_OBJECT
public:
    explicit TColorPickerPopup(QWidget* parent);

    void BuildCells();
    void UpdateSize();
    void DrawCell(QPainter* painter, const QRectF& rect, const QString& text, bool selected);

    QColor Color() const { return m_color; }
    const QList<TColorCell>& Cells() const { return m_cells; }
    int StandardTop() const { return m_standardTop; }

signals:
    void sigSelected(QColor color);
    // The pop-up went out of sight, chosen or not.
    void sigHidden();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void PaintHeadings(QPainter* painter);
    void PaintHover(QPainter* painter);

    QColor m_color;
    QList<TColorCell> m_cells;
    QStringList m_themeColors;
    QStringList m_standardColors;
    int m_standardTop = 0;
};
