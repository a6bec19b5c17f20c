#pragma once

#include <QTextEdit>

// QTextEdit whose right-click menu carries the program's translations of Qt's English entries.
class TTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TTextEdit(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
