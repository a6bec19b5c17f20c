#pragma once

#include <QWidget>

namespace AV {
class VideoRenderer;
}

namespace libplayer {

// The video surface: the facade's widget renderer filling this widget; a video file dropped on
// the picture is offered for playing.
class TRenderWidget : public QWidget
{
    Q_OBJECT
public:
    static const QString kSuffixes;

    explicit TRenderWidget(QWidget* parent);

    AV::VideoRenderer* GetRenderer() const { return m_renderer; }

signals:
    void sigPlayMedia(QString filePath, QString fileName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AV::VideoRenderer* m_renderer = nullptr;
};

} // namespace libplayer
