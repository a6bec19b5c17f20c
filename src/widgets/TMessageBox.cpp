/*
 * Builds a message box whose buttons come from a bit mask and whose answer is one of the same
 * bits. The titled helpers go through Run, which fills in a default title and buttons, to
 * ShowModal, which keeps the box on the stack while it runs. A click passes through its slot to
 * Choose, which stores the answer and accepts. BuildContent has to run first, as it creates the
 * widgets that the button row, the connections and the text setters use.
 */
#include "widgets/TMessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace {
// Buttons start hidden because all four are created whatever the mask says; one that never enters
// the row would otherwise appear at the corner of its parent.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(80, 30);
    button->hide();
    return button;
}

int Run(QWidget* parent, const QString& title, const QString& fallbackTitle, const QString& text, int buttons,
        int fallbackButtons)
{
    // A mask of 0 is replaced here, so Warning without buttons shows OK alone. The OK and Cancel
    // pair for 0 is reached only through ShowModal or the constructor.
    return TMessageBox::ShowModal(parent, title.isEmpty() ? fallbackTitle : title, text,
                                  buttons ? buttons : fallbackButtons, QString());
}
} // namespace

TMessageBox::TMessageBox(int buttons, const QString& title, const QString& text, const QPixmap& icon, QWidget* parent)
    : TPdfDialog(parent, Qt::FramelessWindowHint), buttons(buttons)
{
    setObjectName(QStringLiteral("MessageBoxDialog"));
    ContentLayout()->addWidget(BuildContent());
    BuildButtonRow();
    connect(yesButton, &QPushButton::clicked, this, &TMessageBox::OnYes);
    connect(okButton, &QPushButton::clicked, this, &TMessageBox::OnOKAction);
    connect(noButton, &QPushButton::clicked, this, &TMessageBox::OnNOAction);
    connect(cancelButton, &QPushButton::clicked, this, &TMessageBox::OnCancelAction);
    SetTitle(title);
    iconLabel->setPixmap(icon);
    textLabel->setText(text);
    // Modality has to be set before show(), since changing it on a visible window has no effect.
    // The box is therefore already visible when ShowModal calls exec().
    setModal(true);
    show();
}

QWidget* TMessageBox::BuildContent()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("MessageBoxWidget"));
    content->setFixedSize(408, 188);
    iconLabel = new QLabel(content);
    iconLabel->setObjectName(QStringLiteral("CentralIcon"));
    textLabel = new QLabel(QStringLiteral("This is a Test!"), content);
    textLabel->setObjectName(QStringLiteral("CentralText"));
    textLabel->setFixedHeight(30);
    textLabel->setAlignment(Qt::AlignCenter);
    textLabel->setWordWrap(true);
    yesButton = MakeButton(content, "YesButton", tr("Yes"));
    noButton = MakeButton(content, "NoButton", tr("NO"));
    okButton = MakeButton(content, "OkButton", tr("OK"));
    cancelButton = MakeButton(content, "CancelButton", tr("Cancel"));
    // Placed in the box while still empty; BuildButtonRow fills it later.
    buttonRow = new QHBoxLayout;
    contentBox = new QVBoxLayout(content);
    contentBox->setContentsMargins(0, 0, 0, 0);
    contentBox->setSpacing(0);
    // Equal stretches above and below centre the text in the height left over by the button row
    // and the gap under it.
    contentBox->addStretch();
    contentBox->addWidget(textLabel);
    contentBox->addStretch();
    contentBox->addLayout(buttonRow);
    contentBox->addSpacing(20);
    return content;
}

void TMessageBox::BuildButtonRow()
{
    buttonRow->addStretch();
    // This case adds no stretch after the buttons, so the leading one pushes OK and Cancel to the
    // right end.
    if (buttons == 0) {
        for (QPushButton* button : {okButton, cancelButton}) {
            buttonRow->addWidget(button);
            button->show();
        }
        return;
    }
    // The order of this table, not the bit values, sets the order on screen. Yes, No and Cancel
    // together give three buttons with four equal stretches around and between them.
    const std::pair<int, QPushButton*> order[] = {{QMessageBox::Yes, yesButton},
                                                  {QMessageBox::Ok, okButton},
                                                  {QMessageBox::No, noButton},
                                                  {QMessageBox::Cancel, cancelButton}};
    for (const auto& entry : order) {
        // Bits that have no entry in the table add no button.
        if (!(buttons & entry.first))
            continue;
        buttonRow->addWidget(entry.second);
        buttonRow->addStretch();
        entry.second->show();
    }
}

void TMessageBox::Choose(int button)
{
    // Stored before accept(), because accepting ends exec() and ShowModal then reads the value.
    result = button;
    accept();
}

void TMessageBox::OnYes()
{
    Choose(QMessageBox::Yes);
}

void TMessageBox::OnOKAction()
{
    Choose(QMessageBox::Ok);
}

void TMessageBox::OnNOAction()
{
    Choose(QMessageBox::No);
}

void TMessageBox::OnCancelAction()
{
    Choose(QMessageBox::Cancel);
}

// The style sheet paints the children; the box itself stays clear.
void TMessageBox::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
}

int TMessageBox::ShowModal(QWidget* parent, const QString& title, const QString& text, int buttons,
                           const QString& iconPath)
{
    const QPixmap icon = iconPath.isEmpty() ? QPixmap() : QPixmap(iconPath);
    TMessageBox box(buttons, title, text, icon, parent);
    // The result stays -1 until a button is chosen, so it is read only after acceptance; a
    // rejected box counts as Cancel.
    if (box.exec() == QDialog::Accepted)
        return box.Result();
    return QMessageBox::Cancel;
}

int TMessageBox::Abnormal(QWidget* parent, const QString& title, const QString& text, int buttons)
{
    return Run(parent, title, tr("Abnormal"), text, buttons, QMessageBox::Ok);
}

int TMessageBox::Critical(QWidget* parent, const QString& title, const QString& text, int buttons)
{
    return Run(parent, title, tr("Critical"), text, buttons, QMessageBox::Ok);
}

int TMessageBox::Error(QWidget* parent, const QString& title, const QString& text, int buttons)
{
    return Run(parent, title, tr("Error"), text, buttons, QMessageBox::Ok);
}

int TMessageBox::Information(QWidget* parent, const QString& title, const QString& text, int buttons)
{
    return Run(parent, title, tr("Information"), text, buttons, QMessageBox::Ok);
}

int TMessageBox::Question(QWidget* parent, const QString& title, const QString& text, int buttons)
{
    return Run(parent, title, tr("Question"), text, buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

int TMessageBox::Warning(QWidget* parent, const QString& title, const QString& text, int buttons)
{
    return Run(parent, title, tr("Warning"), text, buttons, QMessageBox::Ok);
}
