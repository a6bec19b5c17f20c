#pragma once

#include <QWidget>

class QLabel;
class QMovie;

// The loading overlay of the page view: an animation above a line of text.
class TPdfLoadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TPdfLoadingWidget(QWidget* parent = nullptr);
    ~TPdfLoadingWidget() override;

    // The reader's images under ":/PDFReader", compiled into this library.
    static void InitImages();

    // Centres the overlay in host; nothing for a null host.
    void CenterIn(QWidget* host);
    void SetText(const QString& text);
    // A paused animation stays paused when animate asks for it to run.
    void ShowMessage(const QString& text, bool animate);

    QMovie* Movie() const { return movie; }

private:
    QLabel* animationLabel = nullptr;
    QLabel* textLabel = nullptr;
    QMovie* movie = nullptr;
};
