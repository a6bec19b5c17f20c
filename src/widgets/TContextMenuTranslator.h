#pragma once

class QMenu;
class QMetaObject;
class QPoint;

// The program's text widgets show Qt's standard context menu with the program's own words:
// each entry's text has the known English words replaced by their translation in the widget
// class's context. Shortcuts, enabled state and actions stay as Qt built them.
class TContextMenuTranslator
{
public:
    // Logs every entry under debugPrefix, translates it, shows the menu at globalPos until it
    // closes, then deletes it. False when there is no menu (the caller falls back to Qt's).
    static bool Exec(QMenu* menu, const QMetaObject& context, const char* debugPrefix, const QPoint& globalPos);
    static void Translate(QMenu* menu, const QMetaObject& context, const char* debugPrefix);
};
