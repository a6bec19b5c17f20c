/*
 * Holds one colour, m_color, and shows it through two cursors, a painted lightness bar and three
 * spin boxes. A mouse press or drag, a spin box change and SetColor() each store a new m_color and
 * then call UpdateView(), which moves the cursors, refills the boxes and emits ColorChanged. Field
 * and bar both work at two HSL units per pixel. The channel slots are disconnected while the boxes
 * are refilled, so an update does not feed back into itself.
 */
#include "ui/TColorPickerWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QPoint kFieldPos(5, 5);
const QSize kFieldSize(180, 128);
const QPoint kBarPos(190, 5);
const QSize kBarSize(10, 128);
} // namespace

TColorPickerWidget::TColorPickerWidget(QWidget* parent) : TQssWidget(parent)
{
    setFixedHeight(138);
    m_hsField = new QWidget(this);
    m_hsField->setObjectName(QStringLiteral("SettingHSWidget"));
    m_hsField->setGeometry(QRect(kFieldPos, kFieldSize));
    // Created after the field, so Qt stacks the cursor above it.
    m_hsCursor = new QWidget(this);
    m_hsCursor->setObjectName(QStringLiteral("SettingHSCursorWidget"));
    m_hsCursor->setFixedSize(12, 12);
    m_lBar = new QWidget(this);
    m_lBar->setGeometry(QRect(kBarPos, kBarSize));
    m_lCursor = new QWidget(this);
    m_lCursor->setObjectName(QStringLiteral("SettingLCursorWidget"));
    m_lCursor->setFixedSize(4, 7);

    auto* boxes = new QVBoxLayout(this);
    // The bar ends at x 200 and its cursor at 206, so a margin of 220 keeps the rows clear of
    // both.
    boxes->setContentsMargins(220, 0, 0, 0);
    boxes->setSpacing(10);
    boxes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_red = AddChannelRow(tr("Red:"));
    m_green = AddChannelRow(tr("Green:"));
    m_blue = AddChannelRow(tr("Blue:"));
    for (QSpinBox* box : {m_red, m_green, m_blue})
        connect(box, &QSpinBox::editingFinished, this, &TColorPickerWidget::EditingFinished);
    ConnectBoxes(true);
    UpdateView();
}

QSpinBox* TColorPickerWidget::AddChannelRow(const QString& label)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* text = new QLabel(label, this);
    text->setObjectName(QStringLiteral("CommonLabel"));
    text->setFixedWidth(80);
    auto* box = new QSpinBox(this);
    box->setObjectName(QStringLiteral("CommonSpinBox"));
    box->setRange(0, 255);
    row->addWidget(text);
    row->addWidget(box);
    // Relies on the QVBoxLayout that the constructor installs before the first call.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    return box;
}

// Calls must alternate between on and off: Qt allows duplicate connections, and a second call with
// true would run each channel slot twice per change. The editingFinished connections are not
// touched.
void TColorPickerWidget::ConnectBoxes(bool on)
{
    using Slot = void (TColorPickerWidget::*)(int);
    const QPair<QSpinBox*, Slot> pairs[] = {{m_red, &TColorPickerWidget::OnRedChanged},
                                            {m_green, &TColorPickerWidget::OnGreenChanged},
                                            {m_blue, &TColorPickerWidget::OnBlueChanged}};
    for (const auto& pair : pairs) {
        if (on)
            connect(pair.first, QOverload<int>::of(&QSpinBox::valueChanged), this, pair.second);
        else
            disconnect(pair.first, QOverload<int>::of(&QSpinBox::valueChanged), this, pair.second);
    }
}

void TColorPickerWidget::SetColor(QColor color)
{
    m_color = color;
    UpdateView();
}

void TColorPickerWidget::OnRedChanged(int value)
{
    m_color = QColor(value, m_color.green(), m_color.blue());
    UpdateView();
}

void TColorPickerWidget::OnGreenChanged(int value)
{
    m_color = QColor(m_color.red(), value, m_color.blue());
    UpdateView();
}

void TColorPickerWidget::OnBlueChanged(int value)
{
    m_color = QColor(m_color.red(), m_color.green(), value);
    UpdateView();
}

// Emits ColorChanged even when the colour equals the old one, so a directly connected slot must
// not answer it with SetColor().
void TColorPickerWidget::UpdateView()
{
    update();
    // A colour without hue (grey) reports -1: its cursor goes to the field's left edge.
    const int hue = qMax(0, m_color.hslHue());
    const int saturation = m_color.hslSaturation();
    const int lightness = m_color.lightness();
    // Hue runs left to right, saturation bottom to top. Hue 200 and saturation 100 give (5 + 100,
    // 5 + 127 - 50) = (105, 82); the 12 pixel cursor starts 6 pixels left of and above that point.
    const QPoint centre(kFieldPos.x() + hue / 2, kFieldPos.y() + 127 - saturation / 2);
    m_hsCursor->move(centre - QPoint(6, 6));
    m_lCursor->move(kBarPos.x() + 12, kBarPos.y() + 127 - lightness / 2 - 3);
    // Setting the boxes must not come back as channel changes.
    ConnectBoxes(false);
    m_red->setValue(m_color.red());
    m_green->setValue(m_color.green());
    m_blue->setValue(m_color.blue());
    ConnectBoxes(true);
    emit ColorChanged(m_color);
}

// Reverses the mapping of UpdateView(). A press at (95, 5) becomes (90, 0), so hue 180 and
// saturation 254. Full saturation needs a point above the field: y -1 gives 256, which is cut to
// 255.
void TColorPickerWidget::PickHueSaturation(const QPoint& point)
{
    const QPoint q = point - kFieldPos;
    const int hue = qBound(0, 2 * q.x(), 359);
    const int saturation = qBound(0, 254 - 2 * q.y(), 255);
    m_color = QColor::fromHsl(hue, saturation, m_color.lightness(), 255);
    UpdateView();
}

void TColorPickerWidget::PickLightness(const QPoint& point)
{
    const QPoint q = point - kBarPos;
    const int lightness = qBound(0, 254 - 2 * q.y(), 255);
    // A QColor made by fromHsl() keeps the HSL numbers themselves, so hue and saturation survive a
    // drag down to black. The hue -1 of a grey is accepted as well.
    m_color = QColor::fromHsl(m_color.hslHue(), m_color.hslSaturation(), lightness, 255);
    UpdateView();
}

// Where a press picks, in the field's own coordinates: grown by 10 left and up, 5 right, 10 down.
QRect TColorPickerWidget::FieldPickRect()
{
    // In widget coordinates this area ends at x 189 and the bar's begins at 190, so one press
    // starts one drag at most.
    return QRect(QPoint(0, 0), kFieldSize).adjusted(-10, -10, 5, 10);
}

// In the bar's own coordinates: grown by 10 up, 10 right and 10 down.
QRect TColorPickerWidget::BarPickRect()
{
    return QRect(QPoint(0, 0), kBarSize).adjusted(0, -10, 10, 10);
}

void TColorPickerWidget::paintEvent(QPaintEvent* event)
{
    TQssWidget::paintEvent(event);
    QPainter painter(this);
    const int hue = m_color.hslHue();
    const int saturation = m_color.hslSaturation();
    for (int n = 127; n >= 0; --n) {
        painter.setPen(QColor::fromHsl(hue, saturation, 2 * (127 - n)));
        painter.drawLine(kBarPos.x(), kBarPos.y() + n, kBarPos.x() + 10, kBarPos.y() + n);
    }
}

void TColorPickerWidget::mousePressEvent(QMouseEvent* event)
{
    // Plain child widgets ignore mouse events, so presses on the field, the bar or a cursor arrive
    // here in this widget's coordinates.
    const QPoint p = event->pos();
    if (FieldPickRect().contains(p - kFieldPos)) {
        m_hsDrag = true;
        PickHueSaturation(p);
    }
    if (BarPickRect().contains(p - kBarPos)) {
        m_lDrag = true;
        PickLightness(p);
    }
}

void TColorPickerWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->pos();
    // Outside the area the colour stays as it was, but the flag remains set, so the drag resumes
    // when the pointer comes back.
    if (m_hsDrag && FieldPickRect().contains(p - kFieldPos))
        PickHueSaturation(p);
    if (m_lDrag && BarPickRect().contains(p - kBarPos))
        PickLightness(p);
}

void TColorPickerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    m_hsDrag = false;
    m_lDrag = false;
    // Both flags are cleared first, so a listener asking IsDragging() gets false.
    emit EditingFinished();
}
