#pragma once

#include <QColor>
#include <QPushButton>

class QLabel;
class TColorPickerPopup;

// A tool-bar button showing a colour under a glyph; kind 0 chooses the text colour, 1 the
// background, through the palette pop-up.
class TColorPicker : public QPushButton
{
    Q_OBJECT
public:
    TColorPicker(QWidget* parent, int kind);

    // Shows the palette at screenPoint and returns once it is gone: the chosen colour, or
    // current when it closed without a choice (or the application quit meanwhile).
    QColor ShowPopup(const QColor& current, const QPoint& screenPoint);

    QColor Color() const { return m_color; }
    TColorPickerPopup* Popup() const { return m_popup; }
    QLabel* ColorLabel() const { return m_colorLabel; }

public slots:
    void OnPopupSelected(QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void LayOutTextKind();
    void LayOutBackgroundKind();

    TColorPickerPopup* m_popup;
    QColor m_color;
    QLabel* m_glyphLabel = nullptr;
    QLabel* m_colorLabel;
    int m_kind;
};
