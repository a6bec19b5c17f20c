#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace libplayer {

// The bubble over the seek bar that shows the time under the pointer.
class TToolTip : public QFrame
{
    Q_OBJECT
public:
    explicit TToolTip(QWidget* parent);

    // Shows text with the bubble's point just above the global point.
    void ShowAt(const QPoint& point, const QString& text);
    QString GetText() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QLabel* m_label = nullptr;
};

} // namespace libplayer
