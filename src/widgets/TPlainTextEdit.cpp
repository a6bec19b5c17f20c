/*
 * Offers Qt's standard edit menu through the translator and falls back to the base class's own
 * menu when Exec answers false.
 */
#include "widgets/TPlainTextEdit.h"

#include "widgets/TContextMenuTranslator.h"

#include <QContextMenuEvent>

TPlainTextEdit::TPlainTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void TPlainTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (!TContextMenuTranslator::Exec(createStandardContextMenu(), staticMetaObject, "TPlainTextEdit::contextMenuEvent",
                                      event->globalPos()))
        QPlainTextEdit::contextMenuEvent(event);
}
