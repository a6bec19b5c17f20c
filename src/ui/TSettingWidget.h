#pragma once

#include "widgets/TStackedChildWidget.h"

class QPushButton;
class QScrollArea;
class QSlider;
class TSettingAboutWidget;
class TSettingGeneralWidget;
class TSettingPlayWidget;

// The page "setting": the General, Play and About sections one below the other in a scroll area,
// with three section buttons and a three-position slider that jump to a section and follow the
// scrolling. Every "setting" link goes back to General.
class TSettingWidget : public TStackedChildWidget
{
    Q_OBJECT
public:
    enum ESection { SectionAbout = 0, SectionPlay = 1, SectionGeneral = 2 };

    explicit TSettingWidget(QWidget* parent = nullptr);

    void Load(const QUrl& url) override;

    int CurrentSection() const { return m_section; }
    QPushButton* SectionButton(int section) const;
    QSlider* SectionSlider() const { return m_slider; }
    QScrollArea* ScrollArea() const { return m_scroll; }
    TSettingGeneralWidget* GeneralSection() const { return m_general; }
    TSettingPlayWidget* PlaySection() const { return m_play; }
    TSettingAboutWidget* AboutSection() const { return m_about; }

public slots:
    void OnGeneralButtonClicked();
    void OnPlayButtonClicked();
    void OnAboutButtonClicked();
    void OnSliderValueChanged(int value);
    void OnScrollValueChanged(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* BuildHeader();
    QWidget* BuildNavigation();
    QScrollArea* BuildScrollArea();
    void HighlightSection();

    int m_section = -1;
    QWidget* m_header = nullptr;
    QPushButton* m_generalButton = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_aboutButton = nullptr;
    QSlider* m_slider = nullptr;
    QWidget* m_content = nullptr;
    TSettingGeneralWidget* m_general = nullptr;
    TSettingPlayWidget* m_play = nullptr;
    TSettingAboutWidget* m_about = nullptr;
    QScrollArea* m_scroll = nullptr;
};
