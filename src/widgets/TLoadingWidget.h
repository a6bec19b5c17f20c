#pragma once

#include <QWidget>

class QLabel;
class QMovie;

// The loading overlay a viewer floats over its page: an animation above a line of text. The
// animation shows only while something is under way, so a message without it (a failure) never
// reads as still loading.
class TLoadingWidget : public QWidget
{
    Q_OBJECT
public:
    // movie: the owner's animation (a resource path); animationSide: the square it is shown in.
    TLoadingWidget(const QString& movie, int animationSide, QWidget* parent = nullptr);
    ~TLoadingWidget() override;

    // Centres the overlay in host; nothing for a null host.
    void CenterIn(QWidget* host);
    // The text alone; the animation stays as it is.
    void SetText(const QString& text);
    // busy: the animation shows and runs (a paused one stays paused); otherwise it is hidden and stopped.
    void ShowMessage(const QString& text, bool busy);
    QString Text() const;
    QMovie* Movie() const { return m_movie; }

private:
    QLabel* m_animationLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    QMovie* m_movie = nullptr;
};
