/*
 * Stacks the three settings sections in one scroll area and keeps buttons, section slider and
 * scroll position in step. Buttons and Load only set the slider; OnSliderValueChanged then moves
 * the scroll bar, and OnScrollValueChanged leads the other way, from the scroll position to the
 * slider. Both share m_section, which each sets before touching the other control, so that the
 * signal coming back finds its section current and the loop ends. HighlightSection finally marks
 * the button.
 */
#include "ui/TSettingWidget.h"

#include "ui/TSettingAboutWidget.h"
#include "ui/TSettingGeneralWidget.h"
#include "ui/TSettingPlayWidget.h"
#include "widgets/THLineWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

// The build methods must run before the connects, as they create the buttons, the slider and the
// scroll area.
TSettingWidget::TSettingWidget(QWidget* parent) : TStackedChildWidget(parent)
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(30, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(BuildHeader());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(BuildNavigation(), 0, Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(BuildScrollArea());
    main->addLayout(row);

    connect(m_generalButton, &QPushButton::clicked, this, &TSettingWidget::OnGeneralButtonClicked);
    connect(m_playButton, &QPushButton::clicked, this, &TSettingWidget::OnPlayButtonClicked);
    connect(m_aboutButton, &QPushButton::clicked, this, &TSettingWidget::OnAboutButtonClicked);
    connect(m_slider, &QSlider::valueChanged, this, &TSettingWidget::OnSliderValueChanged);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TSettingWidget::OnScrollValueChanged);
    // The slider starts at 0: the change to 2 scrolls to the top and marks General.
    m_slider->setValue(SectionGeneral);
}

QWidget* TSettingWidget::BuildHeader()
{
    m_header = new QWidget(this);
    m_header->setFixedHeight(50);
    auto* layout = new QVBoxLayout(m_header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel(tr("Setting"), m_header);
    title->setObjectName(QStringLiteral("CommonTitleLabel"));
    layout->addWidget(title, 0, Qt::AlignLeft | Qt::AlignBottom);
    layout->addSpacing(10);
    layout->addWidget(new THLineWidget(m_header));
    return m_header;
}

// A vertical QSlider has its maximum at the top, so General = 2, Play = 1 and About = 0 line up
// with the buttons from top to bottom.
QWidget* TSettingWidget::BuildNavigation()
{
    auto* column = new QWidget(this);
    column->setFixedSize(100, 200);
    auto* layout = new QHBoxLayout(column);
    layout->setContentsMargins(0, 15, 0, 0);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* buttons = new QVBoxLayout;
    buttons->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    buttons->setSpacing(20);
    // Both arrays are read with the same index, so a button's member and its text must stand at
    // the same place.
    QPushButton** targets[] = {&m_generalButton, &m_playButton, &m_aboutButton};
    const QString texts[] = {tr("General"), tr("Play"), tr("About")};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(texts[i], column);
        button->setObjectName(QStringLiteral("CommonButtonNoFrame"));
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button);
        *targets[i] = button;
    }
    auto* sliderBox = new QVBoxLayout;
    sliderBox->setContentsMargins(0, 6, 0, 90);
    sliderBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_slider = new QSlider(Qt::Vertical, column);
    m_slider->setObjectName(QStringLiteral("VSlider"));
    m_slider->setRange(0, 2);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(0);
    // With tracking on, dragging the handle changes the section during the drag and not only at
    // release.
    m_slider->setTracking(true);
    sliderBox->addWidget(m_slider);
    layout->addLayout(buttons);
    layout->addLayout(sliderBox);
    return column;
}

QScrollArea* TSettingWidget::BuildScrollArea()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("CommonScrollArea"));
    m_scroll->verticalScrollBar()->setObjectName(QStringLiteral("CommonScrollBar"));
    m_scroll->horizontalScrollBar()->setObjectName(QStringLiteral("CommonScrollBar"));
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent, because setWidget below takes ownership. The layout is in place
    // before that call, as QScrollArea requires.
    m_content = new QWidget;
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_general = new TSettingGeneralWidget(m_content);
    m_play = new TSettingPlayWidget(m_content);
    m_about = new TSettingAboutWidget(m_content);
    layout->addWidget(m_general);
    layout->addWidget(new THLineWidget(m_content));
    layout->addWidget(m_play);
    layout->addWidget(new THLineWidget(m_content));
    layout->addWidget(m_about);
    // The empty space lengthens the scroll range, so the top of the About section can move further
    // up in the view.
    layout->addSpacing(130);
    m_scroll->setWidget(m_content);
    return m_scroll;
}

void TSettingWidget::Load(const QUrl& url)
{
    TStackedChildWidget::Load(url);
    m_slider->setValue(SectionGeneral);
}

// Returns null for a value outside the enum, such as the -1 that m_section holds before the first
// change.
QPushButton* TSettingWidget::SectionButton(int section) const
{
    switch (section) {
    case SectionAbout:
        return m_aboutButton;
    case SectionPlay:
        return m_playButton;
    case SectionGeneral:
        return m_generalButton;
    default:
        return nullptr;
    }
}

// The buttons act through the slider alone. For the section already current its value stays the
// same, no signal follows and the scroll position is kept.
void TSettingWidget::OnGeneralButtonClicked()
{
    m_slider->setValue(SectionGeneral);
}

void TSettingWidget::OnPlayButtonClicked()
{
    m_slider->setValue(SectionPlay);
}

void TSettingWidget::OnAboutButtonClicked()
{
    m_slider->setValue(SectionAbout);
}

// Jumps to the top of a section. The 1 and 2 added count the separator lines above it as one pixel
// each: with heights of 400 and 300, Play starts at 401 and About at 702.
void TSettingWidget::OnSliderValueChanged(int value)
{
    if (value == m_section)
        return;
    // Must be set before the bar moves, because the bar calls OnScrollValueChanged at once, and
    // that would otherwise treat the jump as a scroll into another section.
    m_section = value;
    const int general = m_general->height();
    const int play = m_play->height();
    QScrollBar* bar = m_scroll->verticalScrollBar();
    if (value == SectionGeneral)
        bar->setValue(0);
    else if (value == SectionPlay)
        bar->setValue(general + 1);
    else
        bar->setValue(general + play + 2);
    HighlightSection();
}

// Finds the section at the top edge of the view with the same limits as OnSliderValueChanged. With
// heights of 400 and 300, 400 is still General, 401 to 701 is Play and 702 is About, so a jump
// lands in the section it aimed at.
void TSettingWidget::OnScrollValueChanged(int value)
{
    if (value < 0)
        return;
    const int general = m_general->height();
    const int play = m_play->height();
    int section = SectionAbout;
    if (value < general + 1)
        section = SectionGeneral;
    else if (value < general + play + 2)
        section = SectionPlay;
    if (section == m_section)
        return;
    // Set ahead of HighlightSection: the slider change made there then returns early and does not
    // pull the bar to the start of the section.
    m_section = section;
    HighlightSection();
}

// Resets all three names before marking the current one, so only one button is red. Style sheet
// rules that select by object name do not follow a rename by themselves, hence the repolish at the
// end.
void TSettingWidget::HighlightSection()
{
    for (QPushButton* button : {m_generalButton, m_playButton, m_aboutButton})
        button->setObjectName(QStringLiteral("CommonButtonNoFrame"));
    if (QPushButton* current = SectionButton(m_section))
        current->setObjectName(QStringLiteral("CommonButtonNoFrameRed"));
    m_slider->setValue(m_section);
    for (QPushButton* button : {m_generalButton, m_playButton, m_aboutButton})
        TQssWidget::Repolish(button);
}

// The scroll area does not resize its content by itself, so the width is set here. At a width of
// 1000 the header gets 940, leaving 30 on each side; the content gets 840, after the left margin
// of 30, the navigation of 100 and 30 kept free on the right.
void TSettingWidget::resizeEvent(QResizeEvent* event)
{
    m_header->setFixedWidth(event->size().width() - 60);
    m_content->resize(event->size().width() - 160, m_content->height());
    TStackedChildWidget::resizeEvent(event);
}
