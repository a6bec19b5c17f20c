#pragma once

#include <QLabel>

// A label that shortens its text at the right to fit its maximum width, the whole text then in
// its tool tip.
class TElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent = nullptr);

    void SetFullText(const QString& text);
    void SetElidedText(const QString& text);
    // The maximum width becomes the text's width.
    void SetTextFitted(const QString& text);
    // The minimum width becomes the smaller of the text's width and width.
    void SetTextWithMinimum(const QString& text, int width);

    QString FullText() const { return fullText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fullText;
};
