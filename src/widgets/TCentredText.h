#pragma once

class QString;
class QTextEdit;

// Fills a text view with a message as centred plain-text paragraphs, one per line. Messages
// may carry server texts, so nothing in them is ever taken as markup.
class TCentredText
{
public:
    static void Fill(QTextEdit* view, const QString& text);
};
