#pragma once

#include <QFrame>
#include <QList>

class QPixmap;
class QTimer;

namespace libplayer {

// The audio player's picture: a row of level bars made of random triangular runs that scrolls
// to the left while the sound plays; it takes nothing from the media. Accepts a dropped audio
// file. States: 0 freeze, 1 run, 2 reset and blank, 3 reset with one new frozen picture.
class TAudioTrackWidget : public QFrame
{
    Q_OBJECT
public:
    static const QString kSuffixes;

    TAudioTrackWidget(QWidget* parent, int uiStyle);
    ~TAudioTrackWidget() override;

    void SetState(int state);
    QList<int> MakeShape(int kind) const;

    // For checks.
    const QList<int>& GetBars() const { return m_bars; }
    int GetOffset() const { return m_offset; }
    bool IsRunning() const;
    QSize GetPictureSize() const;

signals:
    void sigPlayMedia(QString filePath, QString fileName);

public slots:
    void onChangeTrack();
    void OnTimeout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void PaintBar(QPainter& painter, int x, int bar, int height) const;

    QPixmap* m_picture = nullptr;
    QTimer* m_timer = nullptr;
    QList<int> m_bars;
    double m_scale = 1.0;
    int m_offset = 0;
};

} // namespace libplayer
