#pragma once

#include <QAbstractButton>
#include <QMessageBox>

// The text viewer's message box (the search limit, a cut text).
class TTextMessageBox
{
public:
    static int Information(QWidget* parent, const QString& title, const QString& text, int buttons = 0)
    {
        Q_UNUSED(buttons)
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
        box.button(QMessageBox::Ok)->setObjectName(QStringLiteral("OkButton"));
        return box.exec() == QMessageBox::Ok ? 0x400 : 0x400000;
    }
};
