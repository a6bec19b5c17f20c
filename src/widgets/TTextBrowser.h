#pragma once

#include <QTextBrowser>

// QTextBrowser whose right-click menu carries the program's translations of Qt's English entries.
class TTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TTextBrowser(QWidget* parent = nullptr);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
