#pragma once

#include "widgets/TDialog.h"

class QHBoxLayout;
class QPushButton;

// Message box: a centred plain-text message and up to four buttons, chosen by a bit set of
// EButton. A button click records its code (overwriting any earlier one) and accepts;
// Enter means OK when there is an OK button, else yes.
class TMessageDialog : public TDialog
{
    Q_OBJECT
public:
    enum EButton { ButtonClose = 1, ButtonOk = 2, ButtonCancel = 4, ButtonYes = 8, ButtonNo = 16 };
    enum EMessageResult { ResultOk = 4, ResultCancel = 5, ResultYes = 6, ResultNo = 7 };

    TMessageDialog(const QString& text, const QString& title, QWidget* parent = nullptr, int buttons = ButtonOk);

    void OnEnter() override;
    // Renames the button of one kind; an unknown kind or an absent button is ignored.
    void SetButtonText(int kind, const QString& text);

    // OK-only message boxes titled "Prompt", "Warning", "Error": 4 after OK or Enter, 3 when
    // something else closed them.
    static int Prompt(const QString& text, QWidget* parent = nullptr);
    static int Warning(const QString& text, QWidget* parent = nullptr);
    static int Error(const QString& text, QWidget* parent = nullptr);

public slots:
    void OnOnBtnClicked();
    void OnCancelBtnClicked();
    void OnYesBtnClicked();
    void OnNoBtnClicked();

private:
    void BuildTextRow(const QString& text);
    void BuildButtonRow();
    QPushButton* AddButton(QHBoxLayout* row, int kind, const QString& text, const QString& name);
    void Finish(int code);

    int buttons = 0;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* yesButton = nullptr;
    QPushButton* noButton = nullptr;
};
