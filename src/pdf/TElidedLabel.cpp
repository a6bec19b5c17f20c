/*
 * Keeps the whole text aside and decides at paint time what the label shows: the setters store it
 * and ask for a repaint, and paintEvent puts the whole or shortened form into QLabel.
 */
#include "pdf/TElidedLabel.h"

#include <QFontMetrics>

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {}

void TElidedLabel::SetFullText(const QString& text)
{
    fullText = text;
    update();
}

void TElidedLabel::SetElidedText(const QString& text)
{
    SetFullText(text);
}

void TElidedLabel::SetTextFitted(const QString& text)
{
    SetFullText(text);
    setMaximumWidth(fontMetrics().horizontalAdvance(text));
}

void TElidedLabel::SetTextWithMinimum(const QString& text, int width)
{
    SetFullText(text);
    setMinimumWidth(qMin(fontMetrics().horizontalAdvance(text), width));
}

// Only a changed text is set again, so the next paint does not start another.
void TElidedLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    const QFontMetrics metrics = fontMetrics();
    QString shown = fullText;
    QString tip;
    // Measured against the maximum width, not the current one, so a label that is merely laid out
    // narrow keeps its whole text.
    if (metrics.horizontalAdvance(fullText) > maximumWidth()) {
        const QMargins margins = contentsMargins();
        // With a maximum of 200 and no margins, a text 250 wide is shortened to fit 170.
        const int room = maximumWidth() - margins.left() - margins.right() - 30;
        shown = metrics.elidedText(fullText, Qt::ElideRight, room);
        tip = shown == fullText ? QString() : fullText;
    }
    if (text() != shown)
        setText(shown);
    if (toolTip() != tip)
        setToolTip(tip);
}
