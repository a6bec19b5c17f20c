#pragma once

#include <QWidget>

class QLabel;
class QMovie;

namespace libplayer {

// The spinner-and-text strip laid over the picture while media loads or when an error shows.
// A child of the player's frame, outside its layout: the player widgets move it to the middle.
class TLoadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TLoadingWidget(QWidget* parent = nullptr);
    ~TLoadingWidget() override;

    // Visible when text is not empty or loading; the spinner shows exactly while loading, the
    // text label exactly when text is not empty.
    void ShowState(const QString& text, bool loading);

private:
    QLabel* m_spinner = nullptr;
    QLabel* m_text = nullptr;
    QMovie* m_movie = nullptr;
};

} // namespace libplayer
