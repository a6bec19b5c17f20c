#pragma once

#include <QPlainTextEdit>

// QPlainTextEdit whose right-click menu carries the program's translations of Qt's English entries.
class TPlainTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TPlainTextEdit(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
