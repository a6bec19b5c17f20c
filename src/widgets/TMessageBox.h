#pragma once

#include "widgets/TPdfDialog.h"

#include <QPixmap>

class QHBoxLayout;

// Message box on the frameless dialog. Buttons and results use QMessageBox's standard-button
// values (Ok, Yes, No, Cancel); flags 0 show OK and Cancel. The static functions run one box
// modally and answer the chosen button, Cancel when the box was closed another way.
class TMessageBox : public TPdfDialog
{
    Q_OBJECT
public:
    TMessageBox(int buttons, const QString& title, const QString& text, const QPixmap& icon, QWidget* parent = nullptr);

    int Result() const { return result; }

    // iconPath empty or unreadable: no icon.
    static int ShowModal(QWidget* parent, const QString& title, const QString& text, int buttons,
                         const QString& iconPath);
    static int Abnormal(QWidget* parent, const QString& title, const QString& text, int buttons = 0);
    static int Critical(QWidget* parent, const QString& title, const QString& text, int buttons = 0);
    static int Error(QWidget* parent, const QString& title, const QString& text, int buttons = 0);
    static int Information(QWidget* parent, const QString& title, const QString& text, int buttons = 0);
    static int Question(QWidget* parent, const QString& title, const QString& text, int buttons = 0);
    static int Warning(QWidget* parent, const QString& title, const QString& text, int buttons = 0);

public slots:
    void OnYes();
    void OnOKAction();
    void OnNOAction();
    void OnCancelAction();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* BuildContent();
    void BuildButtonRow();
    void Choose(int button);

    int result = -1;
    int buttons = 0;
    QVBoxLayout* contentBox = nullptr;
    QLabel* iconLabel = nullptr;
    QLabel* textLabel = nullptr;
    QHBoxLayout* buttonRow = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* yesButton = nullptr;
    QPushButton* noButton = nullptr;
};
