#pragma once

#include "content/THotArea.h"

#include <QImage>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

// The printed page behind the audio plug-in, with the touched hot area flashing: its outline is
// filled with a colour whose alpha rises and falls a set number of times. Colour, strength and
// count come from "hotarea.ini", read anew (and written back complete) for every start.
// GUI thread only.
class THotAreaWidget : public QWidget
{
    Q_OBJECT
public:
    explicit THotAreaWidget(QWidget* parent = nullptr);

    void SetHotAreaPage(const THotArea& area, const QImage& pageImage);
    // Drops the page and the area, and stops a flash under way.
    void ClearHotArea();
    void StartShowHotArea();
    void StopShowHotArea();
    void LoadSettings();

    // The fitted, centred rectangle of an image of imageSize in a widget of widgetSize.
    static QRect FittedRect(const QSize& imageSize, const QSize& widgetSize);

    int Step() const { return m_step; }
    int Interval() const { return m_interval; }
    int MaxAlpha() const { return m_maxAlpha; }
    int FlashLimit() const { return m_flashLimit; }
    int CurrentAlpha() const { return m_currentAlpha; }
    bool IsFlashing() const { return m_timer.isActive(); }
    QPainterPath Outline() const { return m_outline; }
    QColor FillColor() const { return QColor(m_red, m_green, m_blue, m_currentAlpha); }

public slots:
    void onTimer();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ChooseStepAndInterval();

    THotArea m_area;
    QImage m_pageImage;
    QPainterPath m_outline;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    int m_maxAlpha = 50;
    int m_step = 1;
    int m_interval = 10;
    int m_flashLimit = 2;
    int m_currentAlpha = 0;
    bool m_rising = true;
    int m_flashesDone = 0;
    QTimer m_timer;
};
