/*
 * Rewrites the entries of a ready-made menu, then runs it and disposes of it. Exec takes ownership
 * of the menu it is given; Translate only changes texts and can be used alone.
 */
#include "widgets/TContextMenuTranslator.h"

#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>

namespace {
struct TWordReplacement {
    const char* lookedFor;
    const char* source;
};

// Order matters: each row works on the result of the rows before it. "Cu&t" is replaced
// whole (its mnemonic goes); elsewhere a mnemonic outside the word stays.
const TWordReplacement kReplacements[] = {
    {"Undo", "Undo"},
    {"Redo", "Redo"},
    {"Cu&t", "Cut"},
    {"Copy", "Copy"},
    {"Paste", "Paste"},
    {"Delete", "Delete"},
    {"Link Location", "Link Location"},
    {"Select All", "Select All"},
};
}

void TContextMenuTranslator::Translate(QMenu* menu, const QMetaObject& context, const char* debugPrefix)
{
    const QList<QAction*> entries = menu->actions();
    for (QAction* entry : entries) {
        QString text = entry->text();
        qDebug().noquote() << QLatin1String(debugPrefix) << text;
        for (const TWordReplacement& row : kReplacements) {
            const QString lookedFor = QLatin1String(row.lookedFor);
            // Only the matched word changes: "&Copy\tCtrl+C" keeps its mnemonic and shortcut text.
            // "Copy &Link Location" is changed by two rows, one after the other.
            if (text.contains(lookedFor))
                text.replace(lookedFor, context.tr(row.source, nullptr));
        }
        entry->setText(text);
    }
}

bool TContextMenuTranslator::Exec(QMenu* menu, const QMetaObject& context, const char* debugPrefix,
                                  const QPoint& globalPos)
{
    if (!menu)
        return false;
    Translate(menu, context, debugPrefix);
    // The menu may be destroyed while exec runs its event loop; the guard is then null, and
    // deleting null does nothing.
    QPointer<QMenu> guard(menu);
    menu->exec(globalPos);
    delete guard.data();
    return true;
}
