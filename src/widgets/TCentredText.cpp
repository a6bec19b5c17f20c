/*
 * Rebuilds a view's document with insertText, which keeps tags as literal characters.
 */
#include "widgets/TCentredText.h"

#include <QStringList>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

void TCentredText::Fill(QTextEdit* view, const QString& text)
{
    view->clear();
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    QTextCursor cursor(view->document());
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // A cleared document still has one block; inserting another for the first line would leave
        // an empty paragraph on top.
        if (i == 0)
            cursor.setBlockFormat(centred);
        else
            cursor.insertBlock(centred);
        cursor.insertText(lines.at(i));
    }
}
