/*
 * Offers the browser's standard menu through the translator, and shows Qt's own menu if Exec
 * answers false.
 */
#include "widgets/TTextBrowser.h"

#include "widgets/TContextMenuTranslator.h"

#include <QContextMenuEvent>

TTextBrowser::TTextBrowser(QWidget* parent) : QTextBrowser(parent) {}

void TTextBrowser::contextMenuEvent(QContextMenuEvent* event)
{
    if (!TContextMenuTranslator::Exec(createStandardContextMenu(), staticMetaObject, "TTextBrowser::contextMenuEvent",
                                      event->globalPos()))
        QTextBrowser::contextMenuEvent(event);
}
