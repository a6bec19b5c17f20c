/*
 * Keeps one current colour, shows it on a label and lets a pop-up change it. A choice in the
 * pop-up reaches OnPopupSelected, which stores the colour and asks for a repaint; paintEvent then
 * brings the label's style sheet into line. ShowPopup wraps this in a nested event loop, so its
 * caller gets the result as a return value.
 */
#include "player/TColorPicker.h"

#include "player/TColorPickerPopup.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

TColorPicker::TColorPicker(QWidget* parent, int kind)
    : QPushButton(parent), m_popup(new TColorPickerPopup(this)), m_colorLabel(new QLabel(this)), m_kind(kind)
{
    m_popup->setObjectName(QStringLiteral("TColorPickerPopup"));
    // The style sheet set in paintEvent selects the label by this name.
    m_colorLabel->setObjectName(QStringLiteral("LabelColor"));
    if (m_kind == 0)
        LayOutTextKind();
    else
        LayOutBackgroundKind();
    connect(m_popup, &TColorPickerPopup::sigSelected, this, &TColorPicker::OnPopupSelected);
}

void TColorPicker::LayOutTextKind()
{
    setObjectName(QStringLiteral("textColorBtn"));
    m_color = Qt::black;
    m_glyphLabel = new QLabel(this);
    m_glyphLabel->setObjectName(QStringLiteral("LabelFont"));
    m_glyphLabel->setFixedSize(10, 10);
    m_colorLabel->setFixedSize(14, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    layout->addWidget(m_glyphLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(1);
    layout->addWidget(m_colorLabel, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void TColorPicker::LayOutBackgroundKind()
{
    setObjectName(QStringLiteral("bgColorBtn"));
    m_color = Qt::white;
    m_colorLabel->setFixedSize(20, 20);
    // A child of the colour label here, so the glyph lies on the coloured square instead of above
    // a bar.
    m_glyphLabel = new QLabel(m_colorLabel);
    m_glyphLabel->setObjectName(QStringLiteral("LabelFont"));
    m_glyphLabel->setFixedSize(10, 10);
    auto* inner = new QVBoxLayout(m_colorLabel);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(m_glyphLabel, 0, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_colorLabel, 0, Qt::AlignCenter);
}

void TColorPicker::OnPopupSelected(QColor color)
{
    m_color = color;
    update();
}

void TColorPicker::paintEvent(QPaintEvent* event)
{
    // Setting an equal sheet again would re-polish and paint once more, for ever.
    const QString sheet = QStringLiteral("QLabel#LabelColor{ background-color:%1;}").arg(m_color.name());
    if (m_colorLabel->styleSheet() != sheet)
        m_colorLabel->setStyleSheet(sheet);
    QPushButton::paintEvent(event);
}

// A nested loop that sleeps until the pop-up hides or goes, and ends with the application.
QColor TColorPicker::ShowPopup(const QColor& current, const QPoint& screenPoint)
{
    m_color = current;
    // Events handled in the nested loop may delete the button or the pop-up, so both are tracked.
    QPointer<TColorPicker> self(this);
    QPointer<TColorPickerPopup> popup(m_popup);
    QEventLoop loop;
    connect(m_popup, &TColorPickerPopup::sigHidden, &loop, &QEventLoop::quit);
    connect(m_popup, &QObject::destroyed, &loop, &QEventLoop::quit);
    m_popup->move(screenPoint);
    // Changing window flags can hide a widget, so show() comes afterwards.
    m_popup->setWindowFlags(Qt::Popup);
    m_popup->show();
    // If the pop-up is already hidden, its signal has passed and the loop would have nothing left
    // to end it.
    if (popup && popup->isVisible())
        loop.exec();
    // The members are gone with the button, so only the parameter can be returned.
    if (!self)
        return current;
    if (popup && popup->isVisible())
        popup->hide(); // the application quit while it was open
    // Still current unless a choice came in: the pop-up emits sigSelected before it closes, so the
    // new colour is stored before the loop ends.
    return m_color;
}
