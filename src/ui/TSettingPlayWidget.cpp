/*
 * Edits the look of hot areas through two sliders and a colour picker, with a preview square and a
 * small number tip above each slider. A value change first updates the screen, then is written
 * through THotAreaSettings unless a drag is under way or the constructor is still loading. The
 * pressed flags and m_loading carry that decision between the handlers. The preview colour joins
 * two sources: its alpha comes from the slider and its red, green and blue from the picker.
 */
#include "ui/TSettingPlayWidget.h"

#include "app/THotAreaSettings.h"
#include "ui/TColorPickerWidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// Integer division maps back: 4 gives 0, 5 to 9 give 1, 99 gives 19 and only 100 gives 20.
constexpr int kFlashPerStep = 5; // slider 4 to 100 stands for 0 to 20 flashes

QLabel* AddLabel(QHBoxLayout* row, const QString& text, int width, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("CommonLabel"));
    label->setFixedWidth(width);
    row->addWidget(label);
    return label;
}

QHBoxLayout* NewRow(Qt::Alignment alignment)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->setAlignment(alignment);
    return row;
}
} // namespace

TSettingPlayWidget::TSettingPlayWidget(QWidget* parent) : TQssWidget(parent)
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 15, 0, 30);
    main->setSpacing(15);
    auto* title = new QLabel(tr("Play"), this);
    title->setObjectName(QStringLiteral("CommonTitleLabel"));
    main->addWidget(title);
    main->addSpacing(5);
    m_flashSlider = AddSliderRow(tr("Flash times"), tr("None"), tr("Always"), 45);
    m_flashSlider->setRange(4, 100);
    m_alphaSlider = AddSliderRow(tr("Transparency"), tr("Transparent"), tr("Opaque"), 50);
    m_alphaSlider->setRange(0, 100);
    AddPickerRows();
    // The tips are created after the sliders, so as later siblings they are stacked above them.
    m_flashTip = MakeTip();
    m_alphaTip = MakeTip();

    connect(m_flashSlider, &QSlider::sliderPressed, this, &TSettingPlayWidget::OnFlashTimeSliderPressed);
    connect(m_flashSlider, &QSlider::sliderReleased, this, &TSettingPlayWidget::OnFlashTimeSliderReleased);
    connect(m_flashSlider, &QSlider::valueChanged, this, &TSettingPlayWidget::OnFlashTimeSliderValueChanged);
    connect(m_alphaSlider, &QSlider::sliderPressed, this, &TSettingPlayWidget::OnAlphaSliderPressed);
    connect(m_alphaSlider, &QSlider::sliderReleased, this, &TSettingPlayWidget::OnAlphaSliderReleased);
    connect(m_alphaSlider, &QSlider::valueChanged, this, &TSettingPlayWidget::OnAlphaSliderValueChanged);
    connect(m_picker, &TColorPickerWidget::EditingFinished, this, &TSettingPlayWidget::OnColorEditingFinished);
    connect(m_picker, &TColorPickerWidget::ColorChanged, this, &TSettingPlayWidget::OnColorChanged);

    const THotAreaSettings stored = THotAreaSettings::Read();
    // A stored 3 puts the slider at 15. A stored 0 is clamped to the minimum of 4, which still
    // divides back to 0.
    m_flashSlider->setValue(stored.duration * kFlashPerStep);
    m_alphaSlider->setValue(stored.alpha);
    // The slider starts at 0 already: the first preview is drawn here.
    OnAlphaSliderValueChanged(m_alphaSlider->value());
    m_picker->SetColor(QColor(stored.red, stored.green, stored.blue, 255));
    // Cleared last: until here the handlers, already connected, would write the values just read
    // back to the settings.
    m_loading = false;
}

// The caller sets the range; highWidth is the fixed width of the right caption. With a page step
// of 0, Page Up and Page Down do not move the slider.
QSlider* TSettingPlayWidget::AddSliderRow(const QString& title, const QString& low, const QString& high, int highWidth)
{
    QHBoxLayout* row = NewRow(Qt::AlignLeft | Qt::AlignVCenter);
    AddLabel(row, title, 85, this);
    row->addSpacing(20);
    AddLabel(row, low, 80, this);
    row->addSpacing(10);
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("CommonSlider"));
    slider->setFixedWidth(272);
    slider->setSingleStep(1);
    slider->setPageStep(0);
    row->addWidget(slider);
    row->addSpacing(10);
    AddLabel(row, high, highWidth, this);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return slider;
}

void TSettingPlayWidget::AddPickerRows()
{
    QHBoxLayout* colorRow = NewRow(Qt::AlignLeft);
    AddLabel(colorRow, tr("Color"), 60, this)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    colorRow->addSpacing(40);
    m_picker = new TColorPickerWidget(this);
    colorRow->addWidget(m_picker, 0, Qt::AlignTop);
    QHBoxLayout* previewRow = NewRow(Qt::AlignLeft);
    AddLabel(previewRow, tr("Preview"), 60, this)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    previewRow->addSpacing(45);
    m_preview = new QLabel(this);
    m_preview->setFixedSize(60, 60);
    previewRow->addWidget(m_preview);
    auto* main = static_cast<QVBoxLayout*>(layout());
    main->addLayout(colorRow);
    main->addLayout(previewRow);
}

// The tip belongs to no layout and is placed by hand. It shares its parent with the sliders, so a
// slider's pos() can be used directly for moving it.
QLabel* TSettingPlayWidget::MakeTip()
{
    auto* tip = new QLabel(this);
    tip->setObjectName(QStringLiteral("CommonSliderTipLabel"));
    tip->setFixedSize(20, 20);
    tip->setAlignment(Qt::AlignCenter);
    tip->hide();
    return tip;
}

void TSettingPlayWidget::OnFlashTimeSliderPressed()
{
    m_flashPressed = true;
    UpdateFlashTimeTip();
}

// Writes once for the whole drag: going from 15 to 27 saves nothing on the way and 27 / 5 = 5
// here.
void TSettingPlayWidget::OnFlashTimeSliderReleased()
{
    m_flashPressed = false;
    m_flashTip->hide();
    THotAreaSettings::WriteDuration(m_flashSlider->value() / kFlashPerStep);
}

// Outside a drag each step is written, even if the count stays the same: a key press from 15 to 16
// writes 3 again.
void TSettingPlayWidget::OnFlashTimeSliderValueChanged(int value)
{
    if (m_flashPressed)
        UpdateFlashTimeTip();
    else if (!m_loading)
        THotAreaSettings::WriteDuration(value / kFlashPerStep);
}

void TSettingPlayWidget::OnAlphaSliderPressed()
{
    m_alphaPressed = true;
    UpdateAlphaTip();
}

void TSettingPlayWidget::OnAlphaSliderReleased()
{
    m_alphaPressed = false;
    m_alphaTip->hide();
    THotAreaSettings::WriteAlpha(m_alphaSlider->value());
}

void TSettingPlayWidget::OnAlphaSliderValueChanged(int value)
{
    // Scales percent to the 0 to 255 alpha of QColor and cuts the fraction: 50 gives 127, 100
    // gives 255. This runs during loading and drags too, so the preview keeps up.
    m_previewColor.setAlpha(static_cast<int>(value * 255.0 / 100.0));
    ShowPreview();
    if (m_alphaPressed)
        UpdateAlphaTip();
    else if (!m_loading)
        THotAreaSettings::WriteAlpha(value);
}

void TSettingPlayWidget::OnColorEditingFinished()
{
    const QColor color = m_picker->GetColor();
    qDebug() << "TSettingPlayWidget::OnColorEditingFinished" << color.red() << color.green() << color.blue();
    WriteColor();
}

// Takes over the new colour but keeps the alpha set by the slider. While the picker is being
// dragged only the preview changes; the write is left to OnColorEditingFinished.
void TSettingPlayWidget::OnColorChanged(QColor color)
{
    m_previewColor = QColor(color.red(), color.green(), color.blue(), m_previewColor.alpha());
    ShowPreview();
    if (!m_loading && !m_picker->IsDragging())
        WriteColor();
}

// Reads the picker and not m_previewColor, and leaves alpha out because WriteAlpha stores that
// separately.
void TSettingPlayWidget::WriteColor()
{
    const QColor color = m_picker->GetColor();
    THotAreaSettings::WriteColor(color.red(), color.green(), color.blue());
}

// The pixmap has the fixed size of the label and is filled anew each time, so a translucent colour
// never builds up over the previous one.
void TSettingPlayWidget::ShowPreview()
{
    QPixmap pixmap(60, 60);
    pixmap.fill(m_previewColor);
    m_preview->setPixmap(pixmap);
}

void TSettingPlayWidget::UpdateFlashTimeTip()
{
    const int v = m_flashSlider->value();
    // The handle's travel is taken as the width less 8, and 96 is the length of the range 4 to
    // 100. At width 272, value 4 gives 11 - 17 = -6 and value 100 gives 275 - 17 = 258, the same
    // end points as the alpha tip. A changed range or slider width needs new constants here.
    const int x = static_cast<int>((m_flashSlider->width() - 8) * v / 96.0 - 17);
    m_flashTip->move(m_flashSlider->pos() + QPoint(x, -17));
    m_flashTip->setText(QString::number(v / kFlashPerStep));
    // Hidden at 0 and 20 flashes, where the captions None and Always name the value.
    m_flashTip->setVisible(v / kFlashPerStep >= 1 && v / kFlashPerStep <= 19);
}

void TSettingPlayWidget::UpdateAlphaTip()
{
    const int v = m_alphaSlider->value();
    // The range starts at 0, so no shift is needed for the minimum: at width 272 the tip runs from
    // -6 to 258.
    const int x = static_cast<int>((m_alphaSlider->width() - 8) * v / 100.0 - 6);
    m_alphaTip->move(m_alphaSlider->pos() + QPoint(x, -17));
    m_alphaTip->setText(QString::number(v));
    // The ends 0 and 100 are covered by the captions Transparent and Opaque.
    m_alphaTip->setVisible(v >= 1 && v <= 99);
}
