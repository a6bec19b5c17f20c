/*
 * Assembles a message dialog from a text view sized to its text and a row with just the requested
 * buttons. Buttons that were not requested stay null, and connecting, renaming and Enter all test
 * for that. Clicks and Enter meet in Finish, which sets the code and accepts. The static helpers
 * run a dialog with a single OK button and return its code.
 */
#include "widgets/TMessageDialog.h"

#include "widgets/TCentredText.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// Message boxes are laid out for this font; where it is missing the font substitution of the
// program picks the face, so the measure is close, not exact.
QFont MeasuringFont()
{
    return QFont(QStringLiteral("微软雅黑"), 14);
}
}

// ButtonClose makes no button in the row: it becomes the closable flag of TDialog, while the whole
// set is kept for AddButton.
TMessageDialog::TMessageDialog(const QString& text, const QString& title, QWidget* parent, int buttonKinds)
    : TDialog(title, (buttonKinds & ButtonClose) != 0, parent), buttons(buttonKinds)
{
    setMinimumSize(340, 220);
    setMaximumSize(800, 600);
    ContentLayout()->setContentsMargins(20, 20, 20, 30);
    ContentLayout()->setSpacing(0);
    BuildTextRow(text);
    ContentLayout()->addSpacing(10);
    BuildButtonRow();
}

void TMessageDialog::BuildTextRow(const QString& text)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setAlignment(Qt::AlignCenter);

    auto* view = new QTextEdit(this);
    view->setObjectName(QStringLiteral("TextEditNoFrame"));
    view->setReadOnly(true);
    // A disabled view cannot take the focus, which leaves Return and Escape to the dialog.
    view->setEnabled(false);
    view->setAlignment(Qt::AlignCenter);
    // The size computed below covers the text and a small allowance, with no room for the
    // document's usual margin.
    view->document()->setDocumentMargin(0);
    TCentredText::Fill(view, text);

    // The text is measured wrapped at 800 pixels, then padded, with a lower limit. A text of
    // 100x18 gives a view of 160x25, and one of 300x40 gives 310x45.
    const QRect measured = QFontMetrics(MeasuringFont()).boundingRect(QRect(0, 0, 800, 600), Qt::TextWordWrap, text);
    view->setFixedSize(qMax(measured.width(), 150) + 10, qMax(measured.height(), 20) + 5);

    row->addWidget(view);
    ContentLayout()->addLayout(row);
}

void TMessageDialog::BuildButtonRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->setAlignment(Qt::AlignCenter);
    const QString filled = QStringLiteral("CommonBlueButton");
    const QString framed = QStringLiteral("CommonBlueFrameButton");
    // The order of these calls is the order from left to right; a kind outside the set gives null
    // and takes no space.
    okButton = AddButton(row, ButtonOk, tr("ok"), filled);
    cancelButton = AddButton(row, ButtonCancel, tr("cancel"), framed);
    yesButton = AddButton(row, ButtonYes, tr("yes"), filled);
    noButton = AddButton(row, ButtonNo, tr("no"), framed);
    if (okButton)
        connect(okButton, &QPushButton::clicked, this, &TMessageDialog::OnOnBtnClicked);
    if (cancelButton)
        connect(cancelButton, &QPushButton::clicked, this, &TMessageDialog::OnCancelBtnClicked);
    if (yesButton)
        connect(yesButton, &QPushButton::clicked, this, &TMessageDialog::OnYesBtnClicked);
    if (noButton)
        connect(noButton, &QPushButton::clicked, this, &TMessageDialog::OnNoBtnClicked);
    ContentLayout()->addLayout(row);
}

QPushButton* TMessageDialog::AddButton(QHBoxLayout* row, int kind, const QString& text, const QString& name)
{
    if (!(buttons & kind))
        return nullptr;
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setFixedSize(80, 25);
    // A button without focus cannot treat a key as its own click, so Return ends in OnEnter.
    button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(button);
    return button;
}

void TMessageDialog::OnEnter()
{
    // With neither button, as in a dialog of cancel and no, Enter does nothing.
    if (okButton)
        Finish(ResultOk);
    else if (yesButton)
        Finish(ResultYes);
}

void TMessageDialog::SetButtonText(int kind, const QString& text)
{
    QPushButton* button = nullptr;
    // Kinds are compared whole, not as bits: ButtonOk | ButtonCancel is 6, matches no case and
    // renames nothing.
    switch (kind) {
    case ButtonOk:
        button = okButton;
        break;
    case ButtonCancel:
        button = cancelButton;
        break;
    case ButtonYes:
        button = yesButton;
        break;
    case ButtonNo:
        button = noButton;
        break;
    default:
        break;
    }
    if (button)
        button->setText(text);
}

int TMessageDialog::Prompt(const QString& text, QWidget* parent)
{
    TMessageDialog dialog(text, tr("Prompt"), parent, ButtonOk);
    return dialog.ShowResult();
}

int TMessageDialog::Warning(const QString& text, QWidget* parent)
{
    TMessageDialog dialog(text, tr("Warning"), parent, ButtonOk);
    return dialog.ShowResult();
}

int TMessageDialog::Error(const QString& text, QWidget* parent)
{
    TMessageDialog dialog(text, tr("Error"), parent, ButtonOk);
    return dialog.ShowResult();
}

void TMessageDialog::OnOnBtnClicked()
{
    Finish(ResultOk);
}

void TMessageDialog::OnCancelBtnClicked()
{
    Finish(ResultCancel);
}

void TMessageDialog::OnYesBtnClicked()
{
    Finish(ResultYes);
}

void TMessageDialog::OnNoBtnClicked()
{
    Finish(ResultNo);
}

void TMessageDialog::Finish(int code)
{
    // Has to come before accept(): TDialog keeps an outcome that is already set, and would
    // otherwise record its plain accepted code.
    SetResult(code);
    accept();
}
