#pragma once

#include <QSlider>

namespace libplayer {

class TToolTip;

// The seek bar: 1900 steps from 100 to 2000 over the media's length; a release after a left
// press reports the fraction under the pointer, and a bubble shows the time under the pointer.
class TProgress : public QSlider
{
    Q_OBJECT
public:
    explicit TProgress(QWidget* parent);

    void SetDuration(qint64 seconds) { m_duration = seconds; }
    TToolTip* GetToolTip() const { return m_toolTip; }
    // The time of day 00:00:00 plus seconds, "HH:mm:ss" (wrapping after 24 hours).
    static QString TimeText(qint64 seconds);

signals:
    void CurrentProgressChang(double progress);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double FractionAt(int x) const;

    bool m_pressed = false;
    TToolTip* m_toolTip = nullptr;
    qint64 m_duration = 0;
};

} // namespace libplayer
