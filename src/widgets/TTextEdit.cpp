/*
 * Shows the standard edit menu through the translator, or the base class's menu when Exec answers
 * false.
 */
#include "widgets/TTextEdit.h"

#include "widgets/TContextMenuTranslator.h"

#include <QContextMenuEvent>

TTextEdit::TTextEdit(QWidget* parent) : QTextEdit(parent) {}

void TTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (!TContextMenuTranslator::Exec(createStandardContextMenu(), staticMetaObject, "TTextEdit::contextMenuEvent",
                                      event->globalPos()))
        QTextEdit::contextMenuEvent(event);
}
