#pragma once

#include "widgets/TQssWidget.h"

#include <QColor>

class QLabel;
class QSlider;
class TColorPickerWidget;

// The Play section of the settings page: how often the player flashes a hot area, how opaque it
// is and its colour, with a preview. The values come from "hotarea.ini" once; afterwards the file
// follows the screen: a slider drag is written at its release, any other change (keys, the wheel,
// a spin box) at once. Nothing is written before the user changes a value.
class TSettingPlayWidget : public TQssWidget
{
    Q_OBJECT
public:
    explicit TSettingPlayWidget(QWidget* parent = nullptr);

    QSlider* FlashSlider() const { return m_flashSlider; }
    QSlider* AlphaSlider() const { return m_alphaSlider; }
    QLabel* FlashTip() const { return m_flashTip; }
    QLabel* AlphaTip() const { return m_alphaTip; }
    QLabel* PreviewLabel() const { return m_preview; }
    TColorPickerWidget* ColorPicker() const { return m_picker; }

public slots:
    void OnFlashTimeSliderPressed();
    void OnFlashTimeSliderReleased();
    void OnFlashTimeSliderValueChanged(int value);
    void OnAlphaSliderPressed();
    void OnAlphaSliderReleased();
    void OnAlphaSliderValueChanged(int value);
    void OnColorEditingFinished();
    void OnColorChanged(QColor color);

private:
    QSlider* AddSliderRow(const QString& title, const QString& low, const QString& high, int highWidth);
    QLabel* MakeTip();
    void AddPickerRows();
    void ShowPreview();
    void UpdateFlashTimeTip();
    void UpdateAlphaTip();
    void WriteColor();

    bool m_flashPressed = false;
    bool m_alphaPressed = false;
    // Nothing is written while the stored values are being shown.
    bool m_loading = true;
    QColor m_previewColor;
    QSlider* m_flashSlider = nullptr;
    QLabel* m_flashTip = nullptr;
    QSlider* m_alphaSlider = nullptr;
    QLabel* m_alphaTip = nullptr;
    TColorPickerWidget* m_picker = nullptr;
    QLabel* m_preview = nullptr;
};
